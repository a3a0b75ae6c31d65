/*
 * Forks to run the body and passes its output back through an unnamed temporary file, which both
 * processes hold open across the fork.
 */
#include "tests/support/child_report.hpp"

#include "tests/support/logs.hpp"

#include <sys/wait.h>
#include <unistd.h>

namespace support {

ChildReport run_in_child(const std::function<void(std::FILE *report)> &body) {
    std::FILE *report = std::tmpfile();
    if (report == nullptr) return {"", "no report file"};
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        body(report);
        // _exit does not flush stdio, so buffered report text would otherwise be lost.
        std::fflush(report);
        _exit(0);
    }
    ChildReport out;
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        out.failure = "no child";
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        out.failure = "child status " + std::to_string(status);
    out.text = text_from(report);
    std::fclose(report);
    return out;
}

} // namespace support
