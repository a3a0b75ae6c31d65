// The cost of one script call through the module: a plain guarded row, a row
// that fetches a window handle, a by-reference writer and a text writer.
#include "tests/module/call_path/call_path.hpp"

#include <benchmark/benchmark.h>

namespace {

using call_path::Call;
using call_path::integer;

struct Vitrel {
    Vitrel() {
        call_path::start_vitrel();
        window = Call("vitrel_newwin", {integer(5), integer(20), integer(1), integer(1)})();
        ulex_set_null(&rows);
        ulex_set_null(&cols);
    }
    ulex_value window{}, rows{}, cols{};
};

Vitrel &vitrel() {
    static Vitrel v;
    return v;
}

void run(benchmark::State &state, Call call) {
    for (auto _ : state) benchmark::DoNotOptimize(call());
}

void BM_Attron(benchmark::State &state) { run(state, Call("vitrel_attron", {integer(0)})); }
void BM_Wattron(benchmark::State &state) {
    run(state, Call("vitrel_wattron", {vitrel().window, integer(0)}));
}
void BM_Getmaxyx(benchmark::State &state) {
    run(state, Call("vitrel_getmaxyx", {vitrel().window, call_path::reference(vitrel().rows),
                                        call_path::reference(vitrel().cols)}));
}
void BM_Mvaddstr(benchmark::State &state) {
    ulex_value text{};
    ulex::value_set_string(text, "hello");
    run(state, Call("vitrel_mvaddstr", {integer(0), integer(0), text}));
}

} // namespace

int main(int argc, char **argv) {
    vitrel();
    benchmark::RegisterBenchmark("vitrel_attron", BM_Attron);
    benchmark::RegisterBenchmark("vitrel_wattron", BM_Wattron);
    benchmark::RegisterBenchmark("vitrel_getmaxyx", BM_Getmaxyx);
    benchmark::RegisterBenchmark("vitrel_mvaddstr", BM_Mvaddstr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ulex::value_release(vitrel().window);
    call_path::stop_vitrel();
}
