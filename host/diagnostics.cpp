// Diagnostics: one line each, naming the script position of the calling
// thread and the module function in progress, on stderr or the chosen log.
#include "diagnostics.hpp"

#include "repeats.hpp"
#include "threads.hpp"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>

namespace ulex {
namespace {

// Builds each diagnostic line from the calling thread's state and passes it to emit, which picks
// the stream, offers stderr lines to the filter and flushes. The report functions first write out
// the count of a finished run of repeats, so it stands before the new line. The log, the filter
// and the held check are process-wide atomics, while file, line and function name come from
// ThreadState.
std::atomic<std::FILE *> g_log{nullptr};
std::atomic<StderrFilter> g_stderr_filter{nullptr};
std::atomic<int> g_log_error{0};
std::atomic<HeldCheck> g_held_check{nullptr};

std::string position() {
    const ThreadState &t = this_thread();
    if (t.file.empty()) return {};
    return t.file + ":" + std::to_string(t.line) + ": ";
}

// One fputs per line: the stream's lock keeps lines of different threads whole.
void emit(const std::string &line) {
    std::FILE *out = g_log.load();
    if (out == nullptr) out = stderr;
    // A log set to stderr itself is filtered just as the default is.
    if (out == stderr) {
        StderrFilter filter = g_stderr_filter.load();
        if (filter != nullptr && filter(line)) return;
    }
    std::fflush(stdout); // buffered output first, where both streams go to one place
    bool written = std::fputs(line.c_str(), out) >= 0;
    // A buffered write can succeed and fail only when flushed, so both results count.
    if (std::fflush(out) != 0 || !written) {
        int none = 0;
        // Stores only while the value is still 0, so the first failure is kept; EIO stands in when
        // errno is 0, which would read as no failure.
        if (out != stderr) g_log_error.compare_exchange_strong(none, errno != 0 ? errno : EIO);
    }
}

const char *level(int severity) {
    switch (severity) {
    case ULEX_SEVERITY_ERROR:
        return "error";
    case ULEX_SEVERITY_NOTICE:
        return "notice";
    default:
        return "warning";
    }
}

} // namespace

void set_log(std::FILE *out) { g_log.store(out); }

void set_stderr_filter(StderrFilter filter) { g_stderr_filter.store(filter); }

void set_held_check(HeldCheck check) { g_held_check.store(check); }

void set_diagnostics_held(bool held) { detail::g_diagnostics_held.store(held); }

std::atomic<bool> detail::g_diagnostics_held{false};

void detail::run_held_check() {
    // Loaded once, so the pointer tested is the one called even if another thread changes it in
    // between.
    if (HeldCheck check = g_held_check.load()) check();
}

void set_location(const char *file, int line) {
    ThreadState &t = this_thread();
    // A null file empties the name, and position() then adds no prefix. An unchanged name is not
    // copied again.
    if (file == nullptr)
        t.file.clear();
    else if (t.file != file)
        t.file = file;
    t.line = line;
}

int log_write_error() { return g_log_error.load(); }

void report(int severity, const std::string &message) {
    std::string summary;
    bool dropped = drop_repeat(level(severity), message, summary);
    // Written before the test of dropped, so a summary goes out whether or not this message does.
    if (!summary.empty()) emit(summary);
    if (dropped) return;
    std::string line = position() + level(severity) + ": ";
    if (const char *fn = this_thread().function) line += std::string(fn) + "(): ";
    emit(line + message + "\n");
}

void report_dropped_repeats() {
    std::string summary = take_repeat_summary();
    if (!summary.empty()) emit(summary);
}

// The other kinds of line end a run of repeats, which is counted before them.
void report_error(const std::string &message) {
    report_dropped_repeats();
    emit(position() + "error: " + message + "\n");
}

void report_syntax_error(const std::string &file, int line, int column,
                         const std::string &message) {
    report_dropped_repeats();
    emit(file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": error: " + message +
         "\n");
}

void report_program(const std::string &message) {
    report_dropped_repeats();
    emit("ulex: " + message + "\n");
}

} // namespace ulex

extern "C" void ulex_error_docref0(const char *, int severity, const char *format, ...) {
    va_list args, again;
    va_start(args, format);
    // The first vsnprintf, which only measures, uses up args; the second needs its own copy.
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string message(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    // The extra byte is for the NUL, which lands on the string's own terminator: "x=%d" with 42
    // gives n = 4, a 4-byte string and a limit of 5.
    if (n > 0) std::vsnprintf(message.data(), message.size() + 1, format, again);
    va_end(again);
    ulex::report(severity, message);
}
