// The end of a run that still holds N windows: the request's end releases
// them all (ncurses's own delwin walks every window each time, so one by one
// this would take time in N squared).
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

} // namespace

int main(int argc, char **argv) {
    call_path::start_vitrel();
    call_path::quietly([] { ulex::request_end(); });
    benchmark::RegisterBenchmark("request_end/windows", BM_RequestEndWithWindows)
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
