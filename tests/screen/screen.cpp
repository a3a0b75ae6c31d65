// The screen-test harness: a program on a pseudo-terminal whose output drives libvterm.
#include "screen.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>

extern char **environ;

namespace screen {

namespace {

using Clock = std::chrono::steady_clock;

// How long one poll waits before the condition is checked again when nothing arrives.
constexpr int poll_interval_ms = 10;
constexpr int max_size = 1000;

std::system_error os_error(const std::string &what) {
    return std::system_error(errno, std::generic_category(), what);
}

bool is_cleaned_variable(std::string_view name) {
    static constexpr std::string_view exact[] = {
        "NCURSES_NO_UTF8_ACS", "ESCDELAY", "LINES", "COLUMNS", "TERM", "TERMCAP", "LANG"};
    if (std::find(std::begin(exact), std::end(exact), name) != std::end(exact)) return true;
    return name.starts_with("TERMINFO") || name.starts_with("LC_");
}

std::string_view variable_name(std::string_view entry) { return entry.substr(0, entry.find('=')); }

std::vector<std::string> child_environment(const Options &options) {
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        if (!is_cleaned_variable(variable_name(*e))) env.emplace_back(*e);
    env.emplace_back("TERM=xterm-256color");
    env.emplace_back("LC_ALL=C.UTF-8");
    auto remove = [&env](std::string_view name) {
        std::erase_if(env, [name](const std::string &e) { return variable_name(e) == name; });
    };
    for (const auto &[name, value] : options.env) {
        remove(name);
        env.push_back(name + "=" + value);
    }
    for (const auto &name : options.unset) remove(name);
    return env;
}

std::vector<char *> c_strings(std::vector<std::string> &strings) {
    std::vector<char *> out;
    for (auto &s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

void append_utf8(std::string &out, uint32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::optional<int> colour_index(const VTermColor &c, bool is_default) {
    if (is_default) return std::nullopt;
    if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
    return 0x1000000 | (c.rgb.red << 16) | (c.rgb.green << 8) | c.rgb.blue;
}

std::string mouse_sequence(int x, int y, int button, char end) {
    if (x < 0 || y < 0 || button < 0)
        throw std::invalid_argument("mouse event at (" + std::to_string(x) + ", " +
                                    std::to_string(y) + ") with button " + std::to_string(button) +
                                    ": values must not be negative");
    return "\x1b[<" + std::to_string(button) + ";" + std::to_string(x + 1) + ";" +
           std::to_string(y + 1) + end;
}

struct FlagName {
    tcflag_t mask;
    const char *name;
};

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

struct CcName {
    int index;
    const char *name;
};
constexpr CcName control_chars[] = {{VINTR, "VINTR"},     {VQUIT, "VQUIT"},  {VERASE, "VERASE"},
                                    {VKILL, "VKILL"},     {VEOF, "VEOF"},    {VEOL, "VEOL"},
                                    {VTIME, "VTIME"},     {VMIN, "VMIN"},    {VSTART, "VSTART"},
                                    {VSTOP, "VSTOP"},     {VSUSP, "VSUSP"},  {VREPRINT, "VREPRINT"},
                                    {VWERASE, "VWERASE"}, {VLNEXT, "VLNEXT"}};

// "c_lflag 0x8a3b now 0x8a31: ICANON off, ECHO off", or "" when the field is unchanged.
template <size_t N>
std::string flag_difference(const char *field, tcflag_t was, tcflag_t now,
                            const FlagName (&names)[N]) {
    if (was == now) return "";
    std::ostringstream out;
    out << field << " 0x" << std::hex << was << " now 0x" << now << ":";
    for (const auto &f : names) {
        if ((was & f.mask) == (now & f.mask)) continue;
        bool single_bit = (f.mask & (f.mask - 1)) == 0;
        out << " " << f.name << (single_bit ? ((now & f.mask) ? " on" : " off") : " changed");
    }
    out << "\n";
    return out.str();
}

// Whether the process sleeps in a read, poll or select: /proc/PID/syscall names the call it is
// blocked in (or says "running"); where that file cannot be read, any sleep counts.
bool waiting_for_input(pid_t pid) {
    std::string base = "/proc/" + std::to_string(pid);
    std::ifstream syscall_file(base + "/syscall");
    long number = -1;
    if (syscall_file >> number) {
        static const long waits[] = {
            SYS_read,   SYS_ppoll, SYS_pselect6,
#ifdef SYS_poll
            SYS_poll,
#endif
#ifdef SYS_select
            SYS_select,
#endif
        };
        return std::find(std::begin(waits), std::end(waits), number) != std::end(waits);
    }
    std::ifstream stat_file(base + "/stat");
    std::string pid_field, name, state;
    stat_file >> pid_field >> name >> state;
    return state == "S";
}

} // namespace

std::string mouse_press(int x, int y, int button) { return mouse_sequence(x, y, button, 'M'); }
std::string mouse_release(int x, int y, int button) { return mouse_sequence(x, y, button, 'm'); }

std::string describe(const ExitStatus &status) {
    if (status.signal == 0) return "exited with code " + std::to_string(status.code);
    const char *name = strsignal(status.signal);
    return "killed by signal " + std::to_string(status.signal) + " (" + (name ? name : "?") + ")";
}

// libvterm calls back through plain function pointers with the Screen as user data.
struct Screen::Callbacks {
    static void output(const char *bytes, size_t len, void *user) {
        static_cast<Screen *>(user)->answers_.append(bytes, len);
    }
    static int termprop(VTermProp prop, VTermValue *value, void *user) {
        auto *self = static_cast<Screen *>(user);
        if (prop == VTERM_PROP_ALTSCREEN) self->alt_screen_ = value->boolean;
        if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = value->boolean;
        return 1;
    }
    static constexpr VTermScreenCallbacks screen_callbacks = {
        .damage = nullptr,
        .moverect = nullptr,
        .movecursor = nullptr,
        .settermprop = termprop,
        .bell = nullptr,
        .resize = nullptr,
        .sb_pushline = nullptr,
        .sb_popline = nullptr,
    };
};

void Screen::FreeVTerm::operator()(VTerm *vt) const { vterm_free(vt); }

namespace {
void check_size(int rows, int cols) {
    if (rows < 1 || cols < 1 || rows > max_size || cols > max_size)
        throw std::invalid_argument("Screen: terminal size " + std::to_string(rows) + "x" +
                                    std::to_string(cols) + " outside 1x1 to " +
                                    std::to_string(max_size) + "x" + std::to_string(max_size));
}
} // namespace

Screen::Screen(std::vector<std::string> argv, Options options)
    : rows_(options.rows), cols_(options.cols) {
    if (argv.empty()) throw std::invalid_argument("Screen: no program to run (empty argv)");
    check_size(rows_, cols_);

    // utf8 must be set before the reset, and the alternate screen enabled, or libvterm
    // ignores them.
    vt_.reset(vterm_new(rows_, cols_));
    if (!vt_) throw std::runtime_error("Screen: vterm_new failed");
    vterm_set_utf8(vt_.get(), 1);
    vterm_output_set_callback(vt_.get(), Callbacks::output, this);
    vt_screen_ = vterm_obtain_screen(vt_.get());
    vterm_screen_set_callbacks(vt_screen_, &Callbacks::screen_callbacks, this);
    vterm_screen_enable_altscreen(vt_screen_, 1);
    vterm_screen_reset(vt_screen_, 1);

    start(std::move(argv), options);
}

// openpty, then fork and login_tty (what forkpty does), so that the terminal's modes can be
// recorded before the program has a chance to change them.
void Screen::start(std::vector<std::string> argv, const Options &options) {
    std::vector<std::string> env = child_environment(options);
    std::vector<char *> c_args = c_strings(argv);
    std::vector<char *> c_env = c_strings(env);
    std::string exec_failed = "screen: cannot run " + argv[0] + ": ";
    std::string tty_failed = "screen: cannot make the terminal the controlling one: ";
    std::string chdir_failed = "screen: cannot change to directory " + options.cwd + ": ";

    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows_);
    size.ws_col = static_cast<unsigned short>(cols_);
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) throw os_error("Screen: openpty");
    if (tcgetattr(master_, &initial_modes_) != 0 || fcntl(master_, F_SETFD, FD_CLOEXEC) != 0 ||
        fcntl(slave, F_SETFD, FD_CLOEXEC) != 0 ||
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK) != 0) {
        auto error = os_error("Screen: setting up the terminal");
        close(slave);
        close(master_);
        throw error;
    }

    pid_ = fork();
    if (pid_ < 0) {
        auto error = os_error("Screen: fork");
        close(slave);
        close(master_);
        throw error;
    }
    if (pid_ == 0) {
        auto fail = [](const std::string &message) {
            const char *reason = strerror(errno);
            [[maybe_unused]] auto a = write(2, message.data(), message.size());
            [[maybe_unused]] auto b = write(2, reason, strlen(reason));
            [[maybe_unused]] auto c = write(2, "\n", 1);
            _exit(127);
        };
        close(master_);
        if (login_tty(slave) != 0) fail(tty_failed);
        // The program starts with default signal handling whatever the test runner set, so
        // that curses installs its handlers and Ctrl-C interrupts it.
        for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) fail(chdir_failed);
        execvpe(c_args[0], c_args.data(), c_env.data());
        fail(exec_failed);
    }
    close(slave);
}

Screen::~Screen() {
    if (pid_ > 0 && !status_) {
        // The program leads its own process group: take whatever it started with it.
        if (kill(-pid_, SIGKILL) != 0) kill(pid_, SIGKILL);
        reap(true);
    }
    if (master_ >= 0) close(master_);
}

void Screen::read_available() {
    char buffer[16384];
    while (!hung_up_) {
        ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0) {
            output_.append(buffer, size_t(n));
            vterm_input_write(vt_.get(), buffer, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EIO (or end of file): every descriptor of the terminal's program side is closed.
        if (n == 0 || errno == EIO) hung_up_ = true;
        break;
    }
}

void Screen::send_answers() {
    while (!answers_.empty() && !hung_up_) {
        ssize_t n = write(master_, answers_.data(), answers_.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        answers_.erase(0, size_t(n));
    }
}

void Screen::reap(bool block) {
    int raw = 0;
    pid_t r;
    do r = waitpid(pid_, &raw, block ? 0 : WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r != pid_) return;
    if (WIFEXITED(raw))
        status_ = exited(WEXITSTATUS(raw));
    else if (WIFSIGNALED(raw))
        status_ = killed_by(WTERMSIG(raw));
}

bool Screen::pump() {
    size_t before = output_.size();
    read_available();
    if (!status_) {
        reap(false);
        // What the program wrote before it ended is still in the terminal's buffer.
        if (status_) read_available();
    }
    send_answers();
    return output_.size() != before;
}

void Screen::resize(int rows, int cols) {
    check_size(rows, cols);
    // ncurses sees SIGWINCH only when it interrupts a read or at the start of a screen update:
    // one that arrives between the two waits for the next key. Resize as a person would, once
    // the program has taken every key sent and waits for more, in two checks a poll apart.
    if (!status_) {
        int idle_checks = 0;
        testing::AssertionResult waiting = wait(
            [this, &idle_checks] {
                idle_checks = waiting_for_input(pid_) && input_taken() ? idle_checks + 1 : 0;
                return idle_checks >= 2;
            },
            "the program to wait for input", default_timeout);
        if (!waiting) ADD_FAILURE() << "resize: " << waiting.message();
    }
    rows_ = rows;
    cols_ = cols;
    vterm_set_size(vt_.get(), rows, cols);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    if (ioctl(master_, TIOCSWINSZ, &size) != 0) {
        ADD_FAILURE() << "resize: setting the terminal's size failed: " << strerror(errno);
        return;
    }
    // The kernel signals the terminal's foreground group itself; the program's own group is
    // signalled too, as a terminal emulator does, in case it is not in the foreground.
    if (!status_ && kill(-pid_, SIGWINCH) != 0) kill(pid_, SIGWINCH);
}

bool Screen::input_taken() const {
    const char *name = ptsname(master_);
    int slave = name != nullptr ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    if (slave < 0) return true; // cannot tell: rely on the program's state alone
    int pending = 0;
    bool taken = ioctl(slave, FIONREAD, &pending) != 0 || pending == 0;
    close(slave);
    return taken;
}

void Screen::send(std::string_view bytes) {
    send_answers();
    auto deadline = Clock::now() + default_timeout;
    while (!bytes.empty()) {
        ssize_t n = write(master_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            ADD_FAILURE() << "send: writing to the terminal failed: " << strerror(errno) << "\n"
                          << dump();
            return;
        }
        // The terminal's input buffer is full: the program may be blocked on its own output.
        if (finished()) {
            ADD_FAILURE() << "send: the program " << describe(*status_)
                          << " and takes no more input\n"
                          << dump();
            return;
        }
        if (Clock::now() >= deadline) {
            ADD_FAILURE() << "send: the program did not take its input within "
                          << default_timeout.count() << " ms\n"
                          << dump();
            return;
        }
        pollfd p{master_, POLLIN | POLLOUT, 0};
        poll(&p, 1, poll_interval_ms);
        pump();
    }
}

testing::AssertionResult Screen::wait(const std::function<bool()> &condition, std::string_view what,
                                      Timeout timeout) {
    auto deadline = Clock::now() + timeout;
    pump();
    for (;;) {
        if (condition()) return testing::AssertionSuccess();
        if (finished())
            return testing::AssertionFailure()
                   << "the program " << describe(*status_) << " before " << what << "\n"
                   << dump();
        auto now = Clock::now();
        if (now >= deadline)
            return testing::AssertionFailure()
                   << "timed out after " << timeout.count() << " ms waiting for " << what << "\n"
                   << dump();
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        int ms = int(std::min<long long>(left, poll_interval_ms));
        // Once the terminal is closed there is nothing to read: only the program's end remains.
        pollfd p{master_, POLLIN, 0};
        poll(&p, hung_up_ ? 0 : 1, ms);
        pump();
    }
}

testing::AssertionResult Screen::wait_for_text(std::string_view text, Timeout timeout) {
    return wait([&] { return this->text().find(text) != std::string::npos; },
                "text \"" + std::string(text) + "\"", timeout);
}

testing::AssertionResult Screen::wait_for_row(int row, std::string_view text, Timeout timeout) {
    return wait([&] { return row_text(row).find(text) != std::string::npos; },
                "row " + std::to_string(row) + " to contain \"" + std::string(text) + "\"",
                timeout);
}

testing::AssertionResult Screen::wait_until(std::function<bool()> condition, std::string_view what,
                                            Timeout timeout) {
    return wait(condition, what, timeout);
}

testing::AssertionResult Screen::wait_exit(Timeout timeout) {
    auto result = wait([this] { return status_.has_value(); }, "the program to end", timeout);
    if (result) result << "the program " << describe(*status_);
    return result;
}

Cell Screen::cell(int row, int col) const {
    if (row < 0 || row >= rows_ || col < 0 || col >= cols_)
        throw std::out_of_range("cell (" + std::to_string(row) + ", " + std::to_string(col) +
                                ") outside the " + std::to_string(rows_) + "x" +
                                std::to_string(cols_) + " screen");
    VTermScreenCell raw{};
    vterm_screen_get_cell(vt_screen_, VTermPos{row, col}, &raw);
    Cell cell;
    if (raw.chars[0] == 0xFFFFFFFF) {
        cell.width = 0;
    } else if (raw.chars[0] == 0) {
        cell.chars = " ";
        cell.width = raw.width;
    } else {
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i)
            append_utf8(cell.chars, raw.chars[i]);
        cell.width = raw.width;
    }
    cell.bold = raw.attrs.bold;
    cell.underline = raw.attrs.underline != VTERM_UNDERLINE_OFF;
    cell.reverse = raw.attrs.reverse;
    cell.blink = raw.attrs.blink;
    cell.italic = raw.attrs.italic;
    cell.fg = colour_index(raw.fg, VTERM_COLOR_IS_DEFAULT_FG(&raw.fg));
    cell.bg = colour_index(raw.bg, VTERM_COLOR_IS_DEFAULT_BG(&raw.bg));
    return cell;
}

std::string Screen::row_text(int row) const {
    if (row < 0 || row >= rows_)
        throw std::out_of_range("row " + std::to_string(row) + " outside the " +
                                std::to_string(rows_) + "-row screen");
    std::string text;
    for (int col = 0; col < cols_; ++col) text += cell(row, col).chars;
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string Screen::chars(int row, int col, int count) const {
    std::string text;
    for (int c = col; c < col + count; ++c) text += cell(row, c).chars;
    return text;
}

std::string Screen::text() const {
    std::string all;
    for (int row = 0; row < rows_; ++row) {
        if (row > 0) all += '\n';
        all += row_text(row);
    }
    return all;
}

Position Screen::cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &pos);
    return {pos.row, pos.col};
}

std::string Screen::dump() const {
    std::ostringstream out;
    Position at = cursor();
    out << "screen " << rows_ << "x" << cols_ << ", cursor (" << at.row << ", " << at.col << ") "
        << (cursor_visible_ ? "visible" : "hidden") << ", " << (alt_screen_ ? "alternate" : "main")
        << " screen, program " << (status_ ? describe(*status_) : "running") << "\n";
    std::string border = "    +" + std::string(size_t(cols_), '-') + "+\n";
    out << border;
    for (int row = 0; row < rows_; ++row) {
        out << (row < 10 ? "   " : row < 100 ? "  " : " ") << row << "|";
        for (int col = 0; col < cols_; ++col) out << cell(row, col).chars;
        out << "|\n";
    }
    out << border;
    return out.str();
}

testing::AssertionResult Screen::termios_restored() const {
    if (!status_) return testing::AssertionFailure() << "the program is still running";
    termios now{};
    if (tcgetattr(master_, &now) != 0)
        return testing::AssertionFailure()
               << "cannot read the terminal's modes: " << strerror(errno);
    const termios &was = initial_modes_;
    std::string differences = flag_difference("c_iflag", was.c_iflag, now.c_iflag, input_flags) +
                              flag_difference("c_oflag", was.c_oflag, now.c_oflag, output_flags) +
                              flag_difference("c_cflag", was.c_cflag, now.c_cflag, control_flags) +
                              flag_difference("c_lflag", was.c_lflag, now.c_lflag, local_flags);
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
