// The screen-test harness: the tests' waits and checks on ulex's emulated terminal.
#include "screen.hpp"

#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace screen {

namespace {

using ulex::cli::EmulatedTerminal;

// Builds a mouse report in the SGR form, whose coordinates start at 1 while the tests count from
// 0. A press of button 0 at x 50, y 4 becomes ESC [ < 0 ; 51 ; 5 M, and a release ends in a small
// m.
std::string mouse_sequence(int x, int y, int button, char end) {
    // Negative values throw, since they would put a zero or a minus sign into the sequence. There
    // is no upper limit, because the screen's size is not known here.
    if (x < 0 || y < 0 || button < 0)
        throw std::invalid_argument("mouse event at (" + std::to_string(x) + ", " +
                                    std::to_string(y) + ") with button " + std::to_string(button) +
                                    ": values must not be negative");
    return "\x1b[<" + std::to_string(button) + ";" + std::to_string(x + 1) + ";" +
           std::to_string(y + 1) + end;
}

// A mask may be one bit or a field of several, such as CSIZE; flag_difference words the two
// differently.
struct FlagName {
    tcflag_t mask;
    const char *name;
};

// These tables only supply names. A changed bit that has no entry still counts as a difference and
// shows in the hexadecimal values.
constexpr FlagName input_flags[] = {{IGNBRK, "IGNBRK"}, {BRKINT, "BRKINT"},  {IGNPAR, "IGNPAR"},
                                    {PARMRK, "PARMRK"}, {INPCK, "INPCK"},    {ISTRIP, "ISTRIP"},
                                    {INLCR, "INLCR"},   {IGNCR, "IGNCR"},    {ICRNL, "ICRNL"},
                                    {IXON, "IXON"},     {IXANY, "IXANY"},    {IXOFF, "IXOFF"},
                                    {IUTF8, "IUTF8"},   {IMAXBEL, "IMAXBEL"}};
constexpr FlagName output_flags[] = {{OPOST, "OPOST"}, {ONLCR, "ONLCR"},   {OCRNL, "OCRNL"},
                                     {ONOCR, "ONOCR"}, {ONLRET, "ONLRET"}, {TABDLY, "TABDLY"},
                                     {NLDLY, "NLDLY"}, {CRDLY, "CRDLY"}};
constexpr FlagName control_flags[] = {{CSIZE, "CSIZE"},   {CSTOPB, "CSTOPB"}, {CREAD, "CREAD"},
                                      {PARENB, "PARENB"}, {PARODD, "PARODD"}, {HUPCL, "HUPCL"},
                                      {CLOCAL, "CLOCAL"}};
constexpr FlagName local_flags[] = {{ISIG, "ISIG"},     {ICANON, "ICANON"}, {ECHO, "ECHO"},
                                    {ECHOE, "ECHOE"},   {ECHOK, "ECHOK"},   {ECHONL, "ECHONL"},
                                    {NOFLSH, "NOFLSH"}, {TOSTOP, "TOSTOP"}, {ECHOCTL, "ECHOCTL"},
                                    {ECHOKE, "ECHOKE"}, {IEXTEN, "IEXTEN"}};

// The index is a position in c_cc. Positions differ between platforms, so reports give the name.
struct CcName {
    int index;
    const char *name;
};
// A control character is compared only if it is listed here.
constexpr CcName control_chars[] = {{VINTR, "VINTR"},     {VQUIT, "VQUIT"},  {VERASE, "VERASE"},
                                    {VKILL, "VKILL"},     {VEOF, "VEOF"},    {VEOL, "VEOL"},
                                    {VTIME, "VTIME"},     {VMIN, "VMIN"},    {VSTART, "VSTART"},
                                    {VSTOP, "VSTOP"},     {VSUSP, "VSUSP"},  {VREPRINT, "VREPRINT"},
                                    {VWERASE, "VWERASE"}, {VLNEXT, "VLNEXT"}};

// "c_lflag 0x8a3b now 0x8a31: ICANON off, ECHO off", or "" when the field is unchanged.
template <size_t N>
std::string flag_difference(const char *field, tcflag_t was, tcflag_t now,
                            const FlagName (&names)[N]) {
    // Equality is decided on the whole field, so a caller can take an empty string to mean that no
    // bit changed.
    if (was == now) return "";
    std::ostringstream out;
    // std::hex stays in force on the stream, so it covers both values.
    out << field << " 0x" << std::hex << was << " now 0x" << now << ":";
    for (const auto &f : names) {
        if ((was & f.mask) == (now & f.mask)) continue;
        // Clearing the lowest set bit leaves zero only for a single-bit mask. A two-bit mask such
        // as 0x30 leaves 0x20, and as on or off would say nothing about such a field, it is
        // reported as changed.
        bool single_bit = (f.mask & (f.mask - 1)) == 0;
        out << " " << f.name << (single_bit ? ((now & f.mask) ? " on" : " off") : " changed");
    }
    out << "\n";
    return out.str();
}

// An empty argv is refused before the terminal is made, which checks the size.
int checked_rows(const std::vector<std::string> &argv, const Options &options) {
    if (argv.empty()) throw std::invalid_argument("Screen: no program to run (empty argv)");
    return options.rows;
}

} // namespace

// A click is a press followed by a release at the same place, sent as one string.
std::string mouse_press(int x, int y, int button) { return mouse_sequence(x, y, button, 'M'); }
std::string mouse_release(int x, int y, int button) { return mouse_sequence(x, y, button, 'm'); }

// The terminal gets its size before the program starts, so the program finds it on its first
// query. A failed start throws, and no Screen exists without a program that was started.
Screen::Screen(std::vector<std::string> argv, Options options)
    : terminal_(checked_rows(argv, options), options.cols) {
    ulex::cli::TerminalOptions start_options{.env = options.env,
                                             .unset = options.unset,
                                             .cwd = options.cwd,
                                             .stderr_apart = false,
                                             .keep_output = true,
                                             .name = "screen"};
    std::string error;
    if (!terminal_.start(argv, start_options, error))
        throw std::system_error(errno, std::generic_category(), "Screen: " + error);
}

// Empty until the program has ended, so call wait_exit before relying on a value.
std::optional<ExitStatus> Screen::exit_status() const { return terminal_.end(); }

bool Screen::pump() { return terminal_.pump(); }

void Screen::resize(int rows, int cols) {
    // A bad size is refused at once, before any time is spent waiting for the program.
    EmulatedTerminal::check_size(rows, cols);
    // ncurses sees SIGWINCH only when it interrupts a read or at the start of a screen update:
    // one that arrives between the two waits for the next key. Resize as a person would, once
    // the program has taken every key sent and waits for more.
    if (!terminal_.end() && !terminal_.wait_idle(default_timeout))
        ADD_FAILURE() << "resize: timed out after " << default_timeout.count()
                      << " ms waiting for the program to wait for input\n"
                      << dump();
    // This runs even after the wait above timed out, since ADD_FAILURE records the failure and
    // goes on. A program that has already ended is not waited for.
    terminal_.resize(rows, cols);
}

// A failed send is recorded without stopping the test, so the test's next wait still runs and may
// report a second failure.
void Screen::send(std::string_view bytes) {
    std::string error;
    if (!terminal_.send(bytes, error, default_timeout))
        ADD_FAILURE() << "send: " << error << "\n" << dump();
}

// The waiting functions end up here, so their failures read alike: each says what was awaited and
// shows the screen's state. The text in what has to fit after both "before" and "waiting for".
testing::AssertionResult Screen::wait(const std::function<bool()> &condition, std::string_view what,
                                      Timeout timeout) {
    // Success is looked at first, so a condition that was met counts even if the program has ended
    // since.
    if (terminal_.wait_until(condition, timeout)) return testing::AssertionSuccess();
    // An early end is told apart from a timeout. The exit status is dereferenced here, so
    // finished() must imply that it has a value.
    if (terminal_.finished())
        return testing::AssertionFailure()
               << "the program " << describe(*exit_status()) << " before " << what << "\n"
               << dump();
    return testing::AssertionFailure()
           << "timed out after " << timeout.count() << " ms waiting for " << what << "\n"
           << dump();
}

testing::AssertionResult Screen::wait_for_text(std::string_view text, Timeout timeout) {
    // The parameter hides the member function of the same name, hence this->. The description is a
    // temporary string, which lives until wait returns.
    return wait([&] { return this->text().find(text) != std::string::npos; },
                "text \"" + std::string(text) + "\"", timeout);
}

testing::AssertionResult Screen::wait_for_row(int row, std::string_view text, Timeout timeout) {
    // A row outside the screen makes row_text throw from inside the condition, so a wrong row
    // number shows as an exception and not as a timeout.
    return wait([&] { return row_text(row).find(text) != std::string::npos; },
                "row " + std::to_string(row) + " to contain \"" + std::string(text) + "\"",
                timeout);
}

testing::AssertionResult Screen::wait_until(std::function<bool()> condition, std::string_view what,
                                            Timeout timeout) {
    return wait(condition, what, timeout);
}

testing::AssertionResult Screen::wait_exit(Timeout timeout) {
    auto result =
        wait([this] { return terminal_.end().has_value(); }, "the program to end", timeout);
    // Only success needs the status added, as the failure messages of wait already describe how
    // things stand.
    if (result) result << "the program " << describe(*exit_status());
    return result;
}

// Valid positions run from 0 to one less than the size. A position outside is a mistake in the
// test itself, so it throws and is not reported as a failed expectation.
void Screen::check_inside(int row, int col) const {
    if (row < 0 || row >= rows() || col < 0 || col >= cols())
        throw std::out_of_range("cell (" + std::to_string(row) + ", " + std::to_string(col) +
                                ") outside the " + std::to_string(rows()) + "x" +
                                std::to_string(cols()) + " screen");
}

Cell Screen::cell(int row, int col) const {
    check_inside(row, col);
    return terminal_.cell(row, col);
}

std::string Screen::row_text(int row) const {
    if (row < 0 || row >= rows())
        throw std::out_of_range("row " + std::to_string(row) + " outside the " +
                                std::to_string(rows()) + "-row screen");
    return terminal_.row_text(row);
}

// Here count is a number of cells, not bytes: 38 line glyphs make 114 bytes. Blank cells are kept
// as spaces, so the text can be compared with a padded string. A span that leaves the screen
// throws at its first outside cell, and a count of zero or less gives an empty string.
std::string Screen::chars(int row, int col, int count) const {
    std::string text;
    for (int c = col; c < col + count; ++c) text += cell(row, c).chars;
    return text;
}

std::string Screen::text() const { return terminal_.text(); }

Position Screen::cursor() const { return {terminal_.cursor_row(), terminal_.cursor_col()}; }

std::string Screen::dump() const { return terminal_.state("the program") + "\n"; }

// Compares the terminal's modes now with those it had at the start. The four flag fields and the
// listed control characters decide the result.
testing::AssertionResult Screen::termios_restored() const {
    // A running program may still hold curses modes, so the comparison means something only after
    // its end.
    if (!terminal_.end()) return testing::AssertionFailure() << "the program is still running";
    termios now{};
    if (!terminal_.current_modes(now))
        return testing::AssertionFailure()
               << "cannot read the terminal's modes: " << strerror(errno);
    const termios &was = terminal_.initial_modes();
    // Each call adds one line ending in a newline, or nothing, so the joined text is empty exactly
    // when the four fields match.
    std::string differences = flag_difference("c_iflag", was.c_iflag, now.c_iflag, input_flags) +
                              flag_difference("c_oflag", was.c_oflag, now.c_oflag, output_flags) +
                              flag_difference("c_cflag", was.c_cflag, now.c_cflag, control_flags) +
                              flag_difference("c_lflag", was.c_lflag, now.c_lflag, local_flags);
    // std::to_string prints each character as its number, which keeps control codes out of the
    // message.
    for (const auto &c : control_chars)
        if (was.c_cc[c.index] != now.c_cc[c.index])
            differences += std::string("c_cc[") + c.name + "] " +
                           std::to_string(was.c_cc[c.index]) + " now " +
                           std::to_string(now.c_cc[c.index]) + "\n";
    if (differences.empty()) return testing::AssertionSuccess() << "terminal modes restored";
    return testing::AssertionFailure() << "terminal modes differ from those at start:\n"
                                       << differences;
}

} // namespace screen
