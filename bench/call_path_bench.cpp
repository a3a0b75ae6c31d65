// The cost of one script call through the module: a plain guarded row, a row
// that fetches a window handle, a by-reference writer and text writers, and
// the raw curses call on the same pad as the baseline for the last.
#include "tests/module/call_path/call_path.hpp"
#include "windows/handles.hpp"

#include <benchmark/benchmark.h>

namespace {

using call_path::Call;
using call_path::integer;

// Times script calls into the module with Google Benchmark. One shared fixture starts the module
// and holds a window, a pad and two result variables. Each benchmark prepares its call and
// arguments first, so the timed loop covers the call alone. main builds the fixture before
// anything runs, and releases its handles before stopping the module.
struct Vitrel {
    Vitrel() {
        call_path::start_vitrel();
        window = Call("vitrel_newwin", {integer(5), integer(20), integer(1), integer(1)})();
        pad = Call("vitrel_newpad", {integer(200), integer(200)})();
        // raw_pad reads the pad's resource pointer without a check, so a failed creation must stop
        // here.
        if (pad.type_info != ULEX_TAG_RESOURCE) throw std::runtime_error("vitrel_newpad failed");
        ulex_set_null(&rows);
        ulex_set_null(&cols);
    }
    // The curses window behind the pad's handle.
    WINDOW *raw_pad() const {
        // The pointer is borrowed: it is usable while the fixture still holds the pad's handle.
        return static_cast<vitrel::WindowCell *>(pad.value.res->ptr)->window();
    }
    ulex_value window{}, pad{}, rows{}, cols{};
};

Vitrel &fixture() {
    static Vitrel v;
    return v;
}

ulex_value hello() {
    ulex_value text{};
    ulex::value_set_string(text, "hello");
    return text;
}

void run(benchmark::State &state, Call call) {
    for (auto _ : state) benchmark::DoNotOptimize(call());
}

void BM_Attron(benchmark::State &state) { run(state, Call("vitrel_attron", {integer(0)})); }
void BM_Wattron(benchmark::State &state) {
    run(state, Call("vitrel_wattron", {fixture().window, integer(0)}));
}
void BM_Getmaxyx(benchmark::State &state) {
    // The references name fixture members, which outlive the benchmark's loop.
    run(state, Call("vitrel_getmaxyx", {fixture().window, call_path::reference(fixture().rows),
                                        call_path::reference(fixture().cols)}));
}
void BM_Mvaddstr(benchmark::State &state) {
    run(state, Call("vitrel_mvaddstr", {integer(0), integer(0), hello()}));
}
void BM_MvwaddstrPad(benchmark::State &state) {
    run(state, Call("vitrel_mvwaddstr", {fixture().pad, integer(7), integer(0), hello()}));
}
void BM_RawMvwaddstrPad(benchmark::State &state) {
    // Fetched once before the loop, so the baseline leaves out the handle lookup. Position and
    // text match BM_MvwaddstrPad: row 7, columns 0 to 4 of 200, so the write doesn't wrap.
    WINDOW *pad = fixture().raw_pad();
    for (auto _ : state) {
        benchmark::DoNotOptimize(pad);
        benchmark::DoNotOptimize(mvwaddstr(pad, 7, 0, "hello"));
    }
}

} // namespace

int main(int argc, char **argv) {
    // BM_Attron runs first by default and doesn't touch the fixture, so the module must be started
    // here.
    fixture();
    benchmark::RegisterBenchmark("vitrel_attron", BM_Attron);
    benchmark::RegisterBenchmark("vitrel_wattron", BM_Wattron);
    benchmark::RegisterBenchmark("vitrel_getmaxyx", BM_Getmaxyx);
    benchmark::RegisterBenchmark("vitrel_mvaddstr", BM_Mvaddstr);
    benchmark::RegisterBenchmark("vitrel_mvwaddstr/pad", BM_MvwaddstrPad);
    benchmark::RegisterBenchmark("raw_mvwaddstr/pad", BM_RawMvwaddstrPad);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ulex::value_release(fixture().pad);
    ulex::value_release(fixture().window);
    call_path::stop_vitrel();
}
