// The end of a run that still holds N windows: the request's end destroys
// their handles newest first, and each destructor deletes its window with
// delwin. Beside it, the same windows deleted by a C program calling delwin
// newest first on the same screen: the module's share of the cost is the
// ratio of the two. (ncurses's delwin itself looks at every window left, so
// both grow with N squared.)
#include "bench/teardown_delwin.h"
#include "tests/module/call_path/call_path.hpp"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using call_path::Call;
using call_path::integer;

void BM_RequestEndWithWindows(benchmark::State &state) {
    const auto count = static_cast<size_t>(state.range(0));
    Call newwin("vitrel_newwin", {integer(1), integer(1), integer(0), integer(0)});
    Call init("vitrel_init", {});
    std::vector<ulex_value> held;
    held.reserve(count);
    for (auto _ : state) {
        state.PauseTiming();
        ulex::request_start();
        call_path::quietly([&] { init(); });
        for (size_t i = 0; i < count; ++i) held.push_back(newwin());
        state.ResumeTiming();
        call_path::quietly([] { ulex::request_end(); });
        for (ulex_value &h : held) ulex::value_release(h);
        state.PauseTiming();
        held.clear();
        state.ResumeTiming();
    }
}

void BM_DelwinNewestFirstInC(benchmark::State &state) {
    const auto count = static_cast<size_t>(state.range(0));
    std::vector<WINDOW *> windows(count);
    for (auto _ : state) {
        state.PauseTiming();
        for (WINDOW *&w : windows) w = newwin(1, 1, 0, 0);
        state.ResumeTiming();
        delete_newest_first(windows.data(), count);
    }
}

} // namespace

int main(int argc, char **argv) {
    call_path::start_vitrel();
    call_path::quietly([] { ulex::request_end(); });
    struct Run {
        const char *name;
        void (*run)(benchmark::State &);
    };
    for (Run r : {Run{"request_end/windows", BM_RequestEndWithWindows},
                  Run{"delwin_newest_first_in_c/windows", BM_DelwinNewestFirstInC}})
        benchmark::RegisterBenchmark(r.name, r.run)
            ->Arg(10000)
            ->Arg(20000)
            ->Arg(40000)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    call_path::quietly([] { ulex::shutdown_modules(); });
}
