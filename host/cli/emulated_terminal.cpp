// A program on an emulated terminal. libvterm keeps the screen and the modes
// the program sets (cursor keys, the mouse encoding), so keys and clicks are
// encoded by the emulator itself, as a real terminal would.
#include "cli/emulated_terminal.hpp"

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
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>

// Runs a program in a forked child on a pseudo-terminal and keeps a libvterm screen of what it
// draws. start makes the terminal and the child; read_available then feeds the program's output to
// the emulator and to the mouse-mode reader, while the emulator's replies gather in pending_ until
// write_pending sends them. pump joins these steps with a non-blocking reap, and send, wait_until
// and wait_idle repeat them against a deadline. A program counts as finished when it has been
// reaped, its terminal has hung up and its separate error pipe, if there is one, is closed. Screen
// contents, modes and the end status are as fresh as the last read, so callers pump or wait before
// they look.
extern char **environ;

namespace ulex::cli {

namespace {

using Clock = std::chrono::steady_clock;

// Longest single sleep in poll. The child's exit is found by waitpid and not by a descriptor, so
// the loops must wake by themselves to notice it.
constexpr int poll_interval_ms = 10;
// 1 MiB of standard error is kept; bytes past it are still read, but just counted.
constexpr size_t diagnostics_limit = 1 << 20;

// Compares whole names with the list, then prefixes: TERMINFO_DIRS and LC_CTYPE go too, while a
// name such as TERM_PROGRAM stays.
bool is_cleaned_variable(std::string_view name) {
    static constexpr std::string_view exact[] = {
        "NCURSES_NO_UTF8_ACS", "ESCDELAY", "LINES", "COLUMNS", "TERM", "TERMCAP", "LANG"};
    if (std::find(std::begin(exact), std::end(exact), name) != std::end(exact)) return true;
    return name.starts_with("TERMINFO") || name.starts_with("LC_");
}

// "TERM=xterm" gives "TERM". An entry without '=' comes back whole, because find returns npos. The
// view points into the entry and must not outlive it.
std::string_view variable_name(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// This environment without what would make the emulated terminal differ from one run to the
// next (a size, a terminal description, a locale), then the terminal's own and the options.
std::vector<std::string> child_environment(const TerminalOptions &options) {
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        if (!is_cleaned_variable(variable_name(*e))) env.emplace_back(*e);
    // Added after the cleaning has dropped any inherited TERM and LC_*, so neither name appears
    // twice.
    env.emplace_back("TERM=xterm-256color");
    env.emplace_back("LC_ALL=C.UTF-8");
    // Matches the full name, so removing TERM leaves TERMCAP alone.
    auto remove = [&env](std::string_view name) {
        std::erase_if(env, [name](const std::string &e) { return variable_name(e) == name; });
    };
    for (const auto &[name, value] : options.env) {
        // Removing first keeps one entry per name; if the options list a name twice, the later
        // value wins.
        remove(name);
        env.push_back(name + "=" + value);
    }
    // Runs last, so a name in both env and unset ends up absent.
    for (const auto &name : options.unset) remove(name);
    return env;
}

// The pointers lead into the given strings, which must stay alive and unchanged until exec. The
// closing null ends the array as execvpe requires.
std::vector<char *> c_strings(std::vector<std::string> &strings) {
    std::vector<char *> out;
    for (auto &s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

void append_utf8(std::string &out, uint32_t c) {
    // Surrogates and values past U+10FFFF have no valid UTF-8 form and become U+FFFD, the
    // replacement character.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Three-byte form: 0x20AC gives 0xE2 (top 4 bits), 0x82 (middle 6) and 0xAC (low 6).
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

// The caller tests for the default, since libvterm has separate flags for foreground and
// background. The direct_colour bit keeps an RGB value apart from a palette index: RGB 255,128,0
// becomes 0x1FF8000, and RGB black 0x1000000 is not index 0.
std::optional<uint32_t> colour(const VTermColor &c, bool is_default) {
    if (is_default) return std::nullopt;
    if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
    return direct_colour | uint32_t(c.rgb.red << 16) | uint32_t(c.rgb.green << 8) | c.rgb.blue;
}

winsize window_size(int rows, int cols) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    return size;
}

} // namespace

void MouseReporting::apply(bool set) {
    if (!private_) return;
    for (int mode : params_) {
        // Each tracking mode has its own bit, so turning 1002 off leaves 1000 on. Other modes map
        // to 0 and change nothing: "?1000;1006h" sets just bit 2.
        unsigned bit = mode == 9      ? 1u
                       : mode == 1000 ? 2u
                       : mode == 1002 ? 4u
                       : mode == 1003 ? 8u
                                      : 0u;
        modes_ = set ? modes_ | bit : modes_ & ~bit;
    }
}

// A small escape-sequence reader: only CSI ? Pn;... h and l matter, plus a full reset (ESC c).
void MouseReporting::feed(std::string_view bytes) {
    // The state and parameters live in members, so a sequence cut in two by a read boundary is
    // still recognised on the next call.
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        switch (state_) {
        case State::Ground:
            if (c == 0x1b) state_ = State::Escape;
            break;
        case State::Escape:
            if (c == '[') {
                state_ = State::Csi;
                private_ = false;
                // Starts with one parameter of 0, so that digits have a back() to build on.
                params_.assign(1, 0);
            } else {
                if (c == 'c') modes_ = 0;
                // A second ESC starts a new sequence instead of ending this one.
                state_ = c == 0x1b ? State::Escape : State::Ground;
            }
            break;
        case State::Csi:
        case State::Ignore:
            // ESC abandons the unfinished sequence and begins another.
            if (c == 0x1b) {
                state_ = State::Escape;
            } else if (c >= 0x40 && c <= 0x7e) {
                if (state_ == State::Csi && (c == 'h' || c == 'l')) apply(c == 'h');
                state_ = State::Ground;
            } else if (state_ == State::Ignore) {
            } else if (c == '?' && params_.size() == 1 && params_[0] == 0 && !private_) {
                private_ = true;
            } else if (c >= '0' && c <= '9') {
                // Builds the number digit by digit: 1, 10, 100, 1000. The cap keeps a long run of
                // digits from overflowing int.
                params_.back() = std::min(params_.back() * 10 + (c - '0'), 100000);
            } else if (c == ';' && params_.size() < 16) {
                params_.push_back(0);
            } else {
                // A byte that doesn't fit, such as '$', or a 17th parameter makes the reader skip
                // to the final byte, and none of the sequence's modes are applied.
                state_ = State::Ignore;
            }
            break;
        }
    }
}

void EmulatedTerminal::check_size(int rows, int cols) {
    // The upper limit also guarantees that window_size can narrow both values to unsigned short
    // without loss.
    if (rows < 1 || cols < 1 || rows > max_size || cols > max_size)
        throw std::invalid_argument("terminal size " + std::to_string(rows) + "x" +
                                    std::to_string(cols) + " outside 1x1 to " +
                                    std::to_string(max_size) + "x" + std::to_string(max_size));
}

std::string describe(const ProgramEnd &end) {
    if (end.signal == 0) return "exited with code " + std::to_string(end.code);
    // strsignal may return null, hence the "?" below.
    const char *name = strsignal(end.signal);
    return "was killed by signal " + std::to_string(end.signal) + " (" + (name ? name : "?") + ")";
}

// libvterm calls back through plain function pointers with the EmulatedTerminal as user data.
struct EmulatedTerminal::Callbacks {
    // Called from inside the vterm_* input and key functions, so the bytes are in pending_ when
    // those return. key_bytes and click_bytes depend on that.
    static void output(const char *bytes, size_t len, void *user) {
        static_cast<EmulatedTerminal *>(user)->pending_.append(bytes, len);
    }
    static int termprop(VTermProp prop, VTermValue *value, void *user) {
        auto *self = static_cast<EmulatedTerminal *>(user);
        if (prop == VTERM_PROP_ALTSCREEN) self->alt_screen_ = value->boolean;
        if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = value->boolean;
        return 1;
    }
    // libvterm keeps the pointer to this table, so it needs static storage. Null entries are
    // events this class does not follow.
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

// Defined here, where vterm.h is included; the header just declares VTerm. The screen belongs to
// the VTerm and is freed with it.
void EmulatedTerminal::FreeVTerm::operator()(VTerm *vt) const { vterm_free(vt); }

EmulatedTerminal::EmulatedTerminal(int rows, int cols) : rows_(rows), cols_(cols) {
    check_size(rows, cols);
    // UTF-8 must be set before the reset, and the alternate screen enabled, or libvterm
    // ignores them.
    vt_.reset(vterm_new(rows_, cols_));
    if (!vt_) throw std::runtime_error("cannot make the emulated terminal");
    vterm_set_utf8(vt_.get(), 1);
    // libvterm stores this pointer as user data, so the object must stay at its address; the
    // deleted copy operations keep it there.
    vterm_output_set_callback(vt_.get(), Callbacks::output, this);
    vt_screen_ = vterm_obtain_screen(vt_.get());
    vterm_screen_set_callbacks(vt_screen_, &Callbacks::screen_callbacks, this);
    vterm_screen_enable_altscreen(vt_screen_, 1);
    vterm_screen_reset(vt_screen_, 1);
}

EmulatedTerminal::~EmulatedTerminal() {
    // Comes first so that the child is dead and reaped before its terminal goes away. vt_ is freed
    // after this body, as a member.
    kill_program();
    if (master_ >= 0) close(master_);
    if (errors_ >= 0) close(errors_);
}

// openpty, then fork and login_tty (what forkpty does), so that the terminal's modes are
// recorded before the program has a chance to change them.
bool EmulatedTerminal::start(const std::vector<std::string> &args, const TerminalOptions &options,
                             std::string &error) {
    if (args.empty()) {
        // Callers may read errno on failure, so this case sets one too.
        errno = EINVAL;
        error = "no program to run";
        return false;
    }
    keep_output_ = options.keep_output;
    name_ = options.name;
    // Everything the child needs is made before the fork: after it, only system calls.
    std::vector<std::string> env = child_environment(options);
    std::vector<std::string> argv = args;
    std::vector<char *> c_args = c_strings(argv);
    std::vector<char *> c_env = c_strings(env);
    std::string exec_failed = options.name + ": cannot run " + argv[0] + ": ";
    std::string tty_failed = options.name + ": cannot make the terminal the controlling one: ";
    std::string chdir_failed = options.name + ": cannot change to directory " + options.cwd + ": ";
    const std::string &cwd = options.cwd;

    // Building the message may change errno, so it is saved and put back for the caller.
    auto fail = [&](const char *what) {
        int saved = errno;
        error = std::string(what) + ": " + strerror(saved);
        errno = saved;
        return false;
    };
    int errors[2] = {-1, -1};
    // Close-on-exec matters for the writing end: a stray copy in another process would keep the
    // pipe from reaching end of file.
    if (options.stderr_apart && pipe2(errors, O_CLOEXEC) != 0) return fail("cannot make a pipe");
    // Keeps errno, so that a fail call after it still reports the original error.
    auto close_errors = [&] {
        int saved = errno;
        if (errors[0] >= 0) close(errors[0]);
        if (errors[1] >= 0) close(errors[1]);
        errno = saved;
    };
    winsize size = window_size(rows_, cols_);
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) {
        close_errors();
        master_ = -1;
        return fail("cannot make a pseudo-terminal");
    }
    // The master and the pipe's reading end become non-blocking because read_available reads until
    // EAGAIN. The child's side stays blocking, as programs expect.
    if (tcgetattr(master_, &initial_modes_) != 0 || fcntl(master_, F_SETFD, FD_CLOEXEC) != 0 ||
        fcntl(slave, F_SETFD, FD_CLOEXEC) != 0 ||
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK) != 0 ||
        (errors[0] >= 0 &&
         fcntl(errors[0], F_SETFL, fcntl(errors[0], F_GETFL) | O_NONBLOCK) != 0)) {
        // The message is made before the closes, which could overwrite errno.
        bool result = fail("cannot set up the pseudo-terminal");
        close_errors();
        close(slave);
        close(master_);
        master_ = -1;
        return result;
    }

    pid_ = fork();
    if (pid_ < 0) {
        bool result = fail("cannot start the program");
        close_errors();
        close(slave);
        close(master_);
        master_ = -1;
        return result;
    }
    if (pid_ == 0) {
        // Takes the reason before the first write can change errno. _exit skips the exit handlers
        // and stdio buffers copied from the parent, which would otherwise run or be flushed twice.
        auto die = [](const std::string &message) {
            const char *reason = strerror(errno);
            [[maybe_unused]] auto a = write(2, message.data(), message.size());
            [[maybe_unused]] auto b = write(2, reason, strlen(reason));
            [[maybe_unused]] auto c = write(2, "\n", 1);
            _exit(127);
        };
        close(master_);
        if (login_tty(slave) != 0) die(tty_failed);
        // Must follow login_tty, which points descriptors 0, 1 and 2 at the terminal. The copy
        // made by dup2 is not close-on-exec, so it survives into the program.
        if (errors[1] >= 0 && dup2(errors[1], 2) < 0) _exit(127);
        // The program starts with default signal handling whatever this process set, so that
        // curses installs its handlers and Ctrl-C interrupts it as in a terminal.
        for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
        // The signal mask is inherited through exec, so a signal blocked in this process would
        // stay blocked in the program.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) die(chdir_failed);
        // Returns only on failure. The PATH searched is this process's own, not the one in c_env.
        execvpe(c_args[0], c_args.data(), c_env.data());
        die(exec_failed);
    }
    // While the parent held this side open, the master would never report EIO, and hung_up_ would
    // not be set when the program closes its terminal. The pipe's writing end is closed for the
    // same reason.
    close(slave);
    if (errors[1] >= 0) close(errors[1]);
    errors_ = errors[0];
    return true;
}

void EmulatedTerminal::kill_program() {
    // Once the child is reaped its pid may belong to another process, so nothing is sent after
    // end_ is set.
    if (pid_ <= 0 || end_) return;
    // The program leads its own session and process group: take whatever it started with it.
    if (kill(-pid_, SIGKILL) != 0) kill(pid_, SIGKILL);
    reap(true);
}

void EmulatedTerminal::read_available() {
    char buffer[16384];
    while (!hung_up_ && master_ >= 0) {
        ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0) {
            bytes_read_ += size_t(n);
            if (keep_output_) output_.append(buffer, size_t(n));
            vterm_input_write(vt_.get(), buffer, size_t(n));
            mouse_.feed(std::string_view(buffer, size_t(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EIO (or end of file): every descriptor of the terminal's program side is closed.
        if (n == 0 || errno == EIO) hung_up_ = true;
        break;
    }
    while (errors_ >= 0) {
        ssize_t n = read(errors_, buffer, sizeof buffer);
        if (n > 0) {
            bytes_read_ += size_t(n);
            size_t room = diagnostics_limit - std::min(diagnostics_limit, diagnostics_.size());
            diagnostics_.append(buffer, std::min(room, size_t(n)));
            diagnostics_dropped_ += size_t(n) - std::min(room, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        close_diagnostics();
    }
}

void EmulatedTerminal::close_diagnostics() {
    if (errors_ < 0) return;
    close(errors_);
    errors_ = -1;
    if (diagnostics_dropped_ > 0)
        diagnostics_ += name_ + ": " + std::to_string(diagnostics_dropped_) +
                        " more bytes of the program's standard error dropped\n";
}

// True means no error, not that all was sent: send checks pending_ itself. On failure the unsent
// bytes are discarded.
bool EmulatedTerminal::write_pending(std::string &error) {
    while (!pending_.empty()) {
        if (hung_up_) {
            pending_.clear();
            error = "the program has closed its terminal";
            return false;
        }
        ssize_t n = write(master_, pending_.data(), pending_.size());
        if (n > 0) {
            pending_.erase(0, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            error = std::string("writing to the terminal failed: ") + strerror(errno);
            pending_.clear();
            return false;
        }
        return true; // the terminal's input queue is full: the rest goes at the next pump
    }
    return true;
}

// The program's end is first seen without reaping it: while it is a zombie its process id, which
// names its process group, cannot pass to another process, so the rest of the group can be ended
// safely. What it wrote is then read, and the terminal let go: a descendant that left the group
// (setsid) may hold the terminal open, but the run is over, and a screen that still took its
// output would disagree with how the run ended.
void EmulatedTerminal::reap(bool block) {
    siginfo_t info{};
    int r;
    do r = waitid(P_PID, id_t(pid_), &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG));
    while (r < 0 && errno == EINTR);
    if (r != 0 || info.si_pid != pid_) return;
    kill(-pid_, SIGKILL);
    int raw = 0;
    do r = waitpid(pid_, &raw, 0);
    while (r < 0 && errno == EINTR);
    end_ = WIFEXITED(raw) ? ProgramEnd{WEXITSTATUS(raw), 0} : ProgramEnd{-1, WTERMSIG(raw)};
    read_available();
    hung_up_ = true;
    close_diagnostics();
}

bool EmulatedTerminal::pump() {
    size_t before = bytes_read_;
    read_available();
    if (!end_ && pid_ > 0) reap(false);
    std::string ignored;
    write_pending(ignored);
    return bytes_read_ != before;
}

bool EmulatedTerminal::send(std::string_view bytes, std::string &error,
                            std::chrono::milliseconds timeout) {
    // Brings hung_up_, end_ and the program's modes up to date before deciding whether input can
    // go in.
    pump();
    if (finished()) {
        error = "the program has ended (it " + describe(*end_) + ")";
        return false;
    }
    // Goes behind replies still waiting, so the program gets its input in the order it arose.
    pending_.append(bytes);
    auto deadline = Clock::now() + timeout;
    while (!pending_.empty()) {
        if (!write_pending(error)) return false;
        if (pending_.empty()) break;
        // The input queue is full: the program may be blocked on its own output.
        if (finished()) {
            error = "the program ended (it " + describe(*end_) + ") before taking its input";
            return false;
        }
        if (Clock::now() >= deadline) {
            error = "the program did not take its input within " + std::to_string(timeout.count()) +
                    " ms";
            return false;
        }
        // Waits for output as well as for room to write: a program stuck writing to a full
        // terminal takes no input until its output is read. An errors_ of -1 is skipped by poll.
        pollfd p[2] = {{master_, POLLIN | POLLOUT, 0}, {errors_, POLLIN, 0}};
        poll(p, 2, poll_interval_ms);
        read_available();
        if (!end_) reap(false);
    }
    return true;
}

std::string EmulatedTerminal::key_bytes(int vterm_key) {
    // Sets unsent input aside so that pending_ catches just this key's bytes, then restores it.
    // Nothing is sent here; the caller passes the result to send. Up gives ESC [ A, or ESC O A
    // when the program has set application cursor keys.
    std::string before = std::move(pending_);
    pending_.clear();
    vterm_keyboard_key(vt_.get(), VTermKey(vterm_key), VTERM_MOD_NONE);
    std::string key = std::move(pending_);
    pending_ = std::move(before);
    return key;
}

std::optional<std::string> EmulatedTerminal::click_bytes(int col, int row, MouseButton button) {
    if (!mouse_.on()) return std::nullopt;
    std::string before = std::move(pending_);
    pending_.clear();
    // Moving the pointer there first would report a motion where the program asked for them:
    // a click at a point is a press and a release there, nothing more.
    vterm_mouse_move(vt_.get(), row, col, VTERM_MOD_NONE);
    pending_.clear();
    vterm_mouse_button(vt_.get(), int(button), true, VTERM_MOD_NONE);
    // A wheel step is a press alone, as terminals report it.
    if (button < MouseButton::WheelUp)
        vterm_mouse_button(vt_.get(), int(button), false, VTERM_MOD_NONE);
    std::string report = std::move(pending_);
    pending_ = std::move(before);
    return report;
}

bool EmulatedTerminal::input_taken() const {
    const char *name = ptsname(master_);
    int slave = name != nullptr ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    if (slave < 0) return true; // cannot tell: rely on the program's state alone
    // Bytes written to the master wait in the terminal's buffer until a kernel worker hands
    // them to the line discipline, which FIONREAD counts: right after a send it counts nothing
    // almost every time. A poll of the slave hands them over first.
    pollfd p = {slave, POLLIN, 0};
    poll(&p, 1, 0);
    int unread = 0;
    bool taken = ioctl(slave, FIONREAD, &unread) != 0 || unread == 0;
    close(slave);
    return taken;
}

// /proc/PID/syscall names the call the process is blocked in; where it cannot be read, any
// sleep counts.
bool EmulatedTerminal::waiting_for_input() const {
    std::string base = "/proc/" + std::to_string(pid_);
    std::ifstream syscall_file(base + "/syscall");
    long number = -1;
    // A process that is running shows the word "running" instead of a number; the extraction fails
    // and the state in stat decides, where "R" is not "S".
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

bool EmulatedTerminal::wait_until(const std::function<bool()> &condition,
                                  std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    pump();
    for (;;) {
        // Tested before finished(), so a condition met by the program's last output still counts.
        if (condition()) return true;
        if (finished()) return false;
        auto now = Clock::now();
        if (now >= deadline) return false;
        // Rounds up: with 0.4 ms left, rounding down would give a zero timeout and a busy loop
        // until the deadline. With 25 ms left, the sleep is the 10 ms interval.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        int ms = int(std::min<long long>(left, poll_interval_ms));
        // Once the terminal is closed only the program's standard error and its end remain.
        pollfd p[2] = {{hung_up_ ? -1 : master_, POLLIN, 0}, {errors_, POLLIN, 0}};
        poll(p, 2, ms);
        pump();
    }
}

bool EmulatedTerminal::wait_idle(std::chrono::milliseconds timeout) {
    int idle_checks = 0;
    return wait_until(
        [this, &idle_checks] {
            if (end_) return true;
            // One failed check starts the count again, so the two sightings must be consecutive. A
            // single one could fall in a short pause between two pieces of work.
            idle_checks = waiting_for_input() && input_taken() ? idle_checks + 1 : 0;
            return idle_checks >= 2;
        },
        timeout);
}

void EmulatedTerminal::resize(int rows, int cols) {
    check_size(rows, cols);
    rows_ = rows;
    cols_ = cols;
    // The emulator changes size before the kernel signals the program, so the redraw that follows
    // is read at the new size.
    vterm_set_size(vt_.get(), rows, cols);
    winsize size = window_size(rows, cols);
    // The kernel sends SIGWINCH to the terminal's foreground group, which the program leads.
    // One more of our own could reach it after it has taken the first, as a second resize.
    ioctl(master_, TIOCSWINSZ, &size);
}

bool EmulatedTerminal::current_modes(termios &modes) const {
    return master_ >= 0 && tcgetattr(master_, &modes) == 0;
}

TerminalCell EmulatedTerminal::cell(int row, int col) const {
    VTermScreenCell raw{};
    vterm_screen_get_cell(vt_screen_, VTermPos{row, col}, &raw);
    TerminalCell cell;
    // libvterm's mark for the right half of a wide character. Its empty text and zero width let
    // rows be joined without an extra column.
    if (raw.chars[0] == 0xFFFFFFFF) {
        cell.chars.clear();
        cell.width = 0;
    } else if (raw.chars[0] == 0) {
        cell.chars = " ";
        cell.width = raw.width;
    } else {
        // A cell holds a base character and any combining ones after it, ended by 0 unless the
        // array is full.
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i)
            append_utf8(cell.chars, raw.chars[i]);
        cell.width = raw.width;
    }
    cell.bold = raw.attrs.bold;
    cell.underline = raw.attrs.underline != VTERM_UNDERLINE_OFF;
    cell.italic = raw.attrs.italic;
    cell.blink = raw.attrs.blink;
    cell.reverse = raw.attrs.reverse;
    cell.fg = colour(raw.fg, VTERM_COLOR_IS_DEFAULT_FG(&raw.fg));
    cell.bg = colour(raw.bg, VTERM_COLOR_IS_DEFAULT_BG(&raw.bg));
    return cell;
}

std::string EmulatedTerminal::row_text(int row) const {
    std::string text;
    for (int col = 0; col < cols_; ++col) text += cell(row, col).chars;
    // "ab  " has its last non-blank at 1, so it is cut to 2. For a blank row npos + 1 wraps to 0
    // and the whole text is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string EmulatedTerminal::text() const {
    std::string all;
    for (int row = 0; row < rows_; ++row) {
        if (row > 0) all += '\n';
        all += row_text(row);
    }
    return all;
}

std::string EmulatedTerminal::framed() const {
    std::string border = "    +" + std::string(size_t(cols_), '-') + "+";
    std::string out = border + "\n";
    for (int row = 0; row < rows_; ++row) {
        // Pads the number to four places so that '|' lines up with the border's '+': row 7 gets
        // three spaces, row 12 two, row 999 one.
        out += (row < 10 ? "   " : row < 100 ? "  " : " ") + std::to_string(row) + "|";
        for (int col = 0; col < cols_; ++col) out += cell(row, col).chars;
        out += "|\n";
    }
    return out + border;
}

std::string EmulatedTerminal::state(std::string_view program) const {
    return "screen " + std::to_string(rows_) + "x" + std::to_string(cols_) +
           " (rows x columns), cursor (" + std::to_string(cursor_row()) + ", " +
           std::to_string(cursor_col()) + ") " + (cursor_visible_ ? "visible" : "hidden") + ", " +
           (alt_screen_ ? "alternate" : "main") + " screen, " + std::string(program) + " " +
           (end_ ? describe(*end_) : "running") + "\n" + framed();
}

int EmulatedTerminal::cursor_row() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &pos);
    return pos.row;
}

int EmulatedTerminal::cursor_col() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &pos);
    return pos.col;
}

} // namespace ulex::cli
