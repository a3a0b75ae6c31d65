// A draw loop run as a script, through the compiler and the virtual machine,
// makes no heap allocation per iteration: a run of twice the iterations makes
// exactly as many allocations (those of compiling and starting) as the shorter.
#include "tests/module/call_path/call_path.hpp"
#include "tests/module/call_path/counting_new.hpp"

#include "script/interpreter.hpp"
#include "script/parser.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// The allocations of one run of the loop with n iterations, or -1 when the
// script did not end as expected.
long draw_loop_allocations(int n) {
    std::string source = "let pad = vitrel_newpad(200, 200)\n"
                         "let n = " +
                         std::to_string(n) +
                         "\n"
                         "let i = 0\n"
                         "while i < n { vitrel_mvwaddstr(pad, i % 199, 0, \"hello\"); i = i + 1 }\n"
                         "if i != n { exit(3) }\n"
                         "if vitrel_mvwaddstr(pad, 198, 0, \"hello\") != 0 { exit(4) }\n"
                         "vitrel_delwin(pad)\n";
    ulex::script::Program program;
    ulex::script::SyntaxError error;
    if (!ulex::script::parse(source, program, error)) return -1;
    long before = call_path::allocations;
    // The request goes on past the run: the test ends it once, at the end.
    int status = ulex::script::run(program, "draw.ulx", {}, [] {});
    long made = call_path::allocations - before;
    return status == 0 ? made : -1;
}

TEST(ScriptPath, DrawLoopMakesNoHeapAllocationPerIteration) {
    call_path::start_vitrel();
    ASSERT_GE(draw_loop_allocations(10), 0); // first calls may set up what later ones reuse
    long shorter = draw_loop_allocations(1000);
    long longer = draw_loop_allocations(2000);
    ASSERT_GE(shorter, 0);
    EXPECT_EQ(longer, shorter) << "allocations per iteration: "
                               << static_cast<double>(longer - shorter) / 1000;
    call_path::stop_vitrel();
}

} // namespace
