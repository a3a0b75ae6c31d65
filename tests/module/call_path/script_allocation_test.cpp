// A draw loop run as a script, through the compiler and the virtual machine,
// makes no heap allocation per iteration: a run of twice the iterations makes
// exactly as many allocations (those of compiling and starting) as the shorter.
// So does a loop of calls that write a top-level array's elements, through
// its name and through a & parameter, and read it passed by value: an array
// held in one place is changed in place, and one only read is not copied.
#include "tests/module/call_path/call_path.hpp"
#include "tests/module/call_path/counting_new.hpp"

#include "script/machine.hpp"
#include "script/parser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// The allocations of one run of a script whose loop runs n times (the
// script's `n`), or -1 when the script did not end as expected.
long allocations(const std::string &body, int n) {
    std::string source = "let n = " + std::to_string(n) + "\n" + body;
    ulex::script::Program program;
    ulex::script::SyntaxError error;
    if (!ulex::script::parse(source, program, error)) return -1;
    long before = call_path::allocations;
    // The request goes on past the run: the test ends it once, at the end.
    int status = ulex::script::run(std::move(program), "loop.ulx", {}, [] {});
    long made = call_path::allocations - before;
    return status == 0 ? made : -1;
}

// The counts of a short and a twice as long run, after a first run that may
// set up what later ones reuse.
void expect_none_per_iteration(const std::string &body) {
    ASSERT_GE(allocations(body, 10), 0);
    long shorter = allocations(body, 1000);
    long longer = allocations(body, 2000);
    ASSERT_GE(shorter, 0);
    EXPECT_EQ(longer, shorter) << "allocations per iteration: "
                               << static_cast<double>(longer - shorter) / 1000;
}

TEST(ScriptPath, DrawLoopMakesNoHeapAllocationPerIteration) {
    call_path::start_vitrel();
    expect_none_per_iteration(
        "let pad = vitrel_newpad(200, 200)\n"
        "let i = 0\n"
        "while i < n { vitrel_mvwaddstr(pad, i % 199, 0, \"hello\"); i = i + 1 }\n"
        "if i != n { exit(3) }\n"
        "if vitrel_mvwaddstr(pad, 198, 0, \"hello\") != 0 { exit(4) }\n"
        "vitrel_delwin(pad)\n");
    call_path::stop_vitrel();
}

TEST(ScriptPath, CallsChangeATopLevelArrayInPlaceAndShareOnesTheyRead) {
    call_path::start_vitrel();
    expect_none_per_iteration("let board = [0, 0, 0, 0, 0, 0, 0, 0]\n"
                              "fn place(i) { board[i % 8] = i }\n"
                              "fn mark(&cell, v) { cell += v }\n"
                              "fn total(a) { let t = 0; for v in a { t += v }; return t }\n"
                              "let i = 0\n"
                              "let sum = 0\n"
                              "while i < n {\n"
                              "    place(i); mark(board[i % 8], 1); sum += total(board); i += 1\n"
                              "}\n"
                              "if board[(n - 1) % 8] != n { exit(3) }\n");
    call_path::stop_vitrel();
}

} // namespace
