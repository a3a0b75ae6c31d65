// Running a test case in a child process, which writes what it saw to a
// report the parent reads back: for cases that set up curses or load the
// module in a state the test program must not keep.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace support {

struct ChildReport {
    std::string text;    // what the case wrote to its report
    std::string failure; // "" when the child exited with status 0
};

// The case runs in the child, then the child exits with status 0 without
// running the parent's exit handlers.
ChildReport run_in_child(const std::function<void(std::FILE *report)> &body);

} // namespace support
