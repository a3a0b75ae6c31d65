// Playing a tape: the script runs on an emulated terminal while the tape's
// commands type, click, resize, wait, check and take snapshots in order. A
// command that sends input runs only after the one before it has finished, so
// a key never arrives before a `wait` before it has seen its text.
#include "cli/emulated_terminal.hpp"
#include "cli/snapshot_svg.hpp"
#include "cli/tape.hpp"
#include "cli/tape_loading.hpp"
#include "diagnostics.hpp"
#include "module_path.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <type_traits>
#include <unistd.h>

#include <sys/resource.h>

namespace ulex::cli {

namespace {

// How long the script may take to end once the tape is over.
constexpr std::chrono::milliseconds end_timeout{5000};

// The snapshot goes to a new file beside it that is then renamed into place: a symlink planted
// at the snapshot's name is replaced, never written through, and a reader never sees half a
// snapshot. Snapshot names never start with '.', so the new file's name is no snapshot's.
bool write_text(const std::filesystem::path &path, const std::string &text, std::string &error) {
    std::filesystem::path temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = path.parent_path() / ("." + path.filename().string() + "." +
                                          std::to_string(getpid()) + "." + std::to_string(attempt));
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    bool written = fd >= 0;
    for (size_t done = 0; written && done < text.size();) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n > 0) done += size_t(n);
        written = n > 0 || (n < 0 && errno == EINTR);
    }
    int saved = errno;
    if (fd >= 0 && close(fd) != 0 && written) {
        saved = errno;
        written = false;
    }
    if (written && rename(temporary.c_str(), path.c_str()) == 0) return true;
    if (written) saved = errno;
    if (fd >= 0) unlink(temporary.c_str());
    error = "cannot write " + path.string() + ": " + std::strerror(saved);
    return false;
}

std::string quoted(const std::string &text) {
    std::string out = "\"";
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7f) {
            char buffer[5];
            std::snprintf(buffer, sizeof buffer, "\\x%02x", byte);
            out += buffer;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

class Player {
  public:
    Player(std::string tape_path, std::string out_dir, const Tape &tape)
        : tape_path_(std::move(tape_path)), out_dir_(std::move(out_dir)),
          screen_(tape.rows, tape.cols) {}

    bool start(const std::vector<std::string> &args) {
        std::string program = program_file();
        if (program.empty()) {
            report_program("cannot find this program's own file to run the script");
            return false;
        }
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        // The script's ESCDELAY is the user's, so that a tape's Escape need not cost a second.
        TerminalOptions options{.stderr_apart = true};
        if (const char *delay = std::getenv("ESCDELAY"))
            options.env.emplace_back("ESCDELAY", delay);
        std::string error;
        if (!screen_.start(argv, options, error)) {
            report_program(error);
            return false;
        }
        return true;
    }

    bool play(const TapeCommand &c) {
        switch (c.action) {
        case TapeAction::Wait:
            return wait(c);
        case TapeAction::Expect:
            screen_.pump();
            if (on_screen(c.text)) return true;
            return fail(c, "not on the screen");
        case TapeAction::Type:
            return send(c, c.text);
        case TapeAction::Key:
            return send(c, c.key != 0 ? screen_.key_bytes(c.key) : c.text);
        case TapeAction::Click:
            return click(c);
        case TapeAction::Resize:
            // As a person resizes: once the script waits for input, so that curses sees it.
            screen_.wait_idle(default_wait);
            screen_.resize(c.rows, c.cols);
            return true;
        case TapeAction::Sleep:
            screen_.wait_until([] { return false; }, c.time);
            return true;
        case TapeAction::Snapshot:
            return snapshot(c);
        }
        return true;
    }

    // The tape is over: the script ends by itself, or is stopped.
    bool finish() {
        if (screen_.wait_until([this] { return screen_.finished(); }, end_timeout)) return true;
        std::string message = tape_path_ + ": the script was still running " +
                              std::to_string(end_timeout.count()) +
                              " ms after the tape's last command; a tape ends with the keys that "
                              "quit it\n" +
                              framed();
        report_program(message);
        return false;
    }

    // A full-screen program's diagnostics show once it has given the terminal back: the
    // script's standard error comes after the run, whatever way the run ended.
    void show_diagnostics() {
        screen_.kill_program();
        screen_.pump();
        std::fwrite(screen_.diagnostics().data(), 1, screen_.diagnostics().size(), stderr);
        std::fflush(stderr);
    }

    const std::optional<ProgramEnd> &end() const { return screen_.end(); }

  private:
    std::string framed() const { return screen_.state("the script"); }

    // Every row ends with a newline, the last one too, so that "done\n" finds text at the end of
    // any row.
    bool on_screen(const std::string &text) const {
        return (screen_.text() + "\n").find(text) != std::string::npos;
    }

    bool wait(const TapeCommand &c) {
        if (screen_.wait_until([&] { return on_screen(c.text); }, c.time)) return true;
        if (screen_.finished())
            return fail(c, "the script " + describe(*screen_.end()) +
                               " and the text is not on the screen");
        return fail(c, "not on the screen after " + std::to_string(c.time.count()) + " ms");
    }

    bool click(const TapeCommand &c) {
        screen_.pump();
        if (c.col >= screen_.cols() || c.row >= screen_.rows())
            return fail(c, "outside the " + std::to_string(screen_.cols()) + "x" +
                               std::to_string(screen_.rows()) + " screen");
        if (screen_.finished()) return send(c, "");
        std::optional<std::string> report =
            screen_.click_bytes(c.col, c.row, MouseButton(c.button));
        if (!report) return fail(c, "the script has not turned mouse reports on");
        return send(c, *report);
    }

    bool send(const TapeCommand &c, const std::string &bytes) {
        screen_.pump();
        if (screen_.finished())
            return fail(c, "the script has ended (it " + describe(*screen_.end()) + ")");
        std::string error;
        if (screen_.send(bytes, error)) return true;
        return fail(c, error);
    }

    bool snapshot(const TapeCommand &c) {
        // What the script drew for the input so far has all arrived once it waits for more.
        screen_.wait_idle(default_wait);
        screen_.pump();
        std::error_code ec;
        std::filesystem::path dir(out_dir_);
        std::filesystem::create_directories(dir, ec);
        if (ec) return fail(c, "cannot make the folder " + out_dir_ + ": " + ec.message());
        std::string error;
        if (!write_text(dir / (c.text + ".txt"), screen_.text() + "\n", error) ||
            !write_text(dir / (c.text + ".svg"), snapshot_svg(screen_), error))
            return fail(c, error);
        return true;
    }

    bool fail(const TapeCommand &c, const std::string &why) {
        std::string command = c.source;
        if (c.action == TapeAction::Wait || c.action == TapeAction::Expect)
            command = (c.action == TapeAction::Wait ? "wait " : "expect ") + quoted(c.text);
        report_program(tape_path_ + ":" + std::to_string(c.line) + ": " + command + ": " + why +
                       "\n" + framed());
        return false;
    }

    std::string tape_path_;
    std::string out_dir_;
    EmulatedTerminal screen_;
};

// The script's end becomes the player's: its code, or death by its signal.
int status_of(const ProgramEnd &end) {
    if (end.signal == 0) return end.code;
    std::fflush(nullptr);
    // The player's own core would tell nothing about the script's.
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    std::signal(end.signal, SIG_DFL);
    std::raise(end.signal);
    return 128 + end.signal;
}

} // namespace

int play_tape(const std::string &tape_path, const Tape &tape, const std::string &out_dir,
              const std::vector<std::string> &args) {
    std::optional<Player> made;
    try {
        made.emplace(tape_path, out_dir, tape);
    } catch (const std::exception &e) {
        report_program(e.what());
        return 1;
    }
    Player &player = *made;
    if (!player.start(args)) return 1;
    bool played = true;
    for (const TapeCommand &c : tape.commands)
        if (!(played = player.play(c))) break;
    played = played && player.finish();
    player.show_diagnostics();
    return played ? status_of(*player.end()) : 1;
}

} // namespace ulex::cli

// What the program finds by name once it has loaded this library.
extern "C" __attribute__((visibility("default"))) int
ulex_play_tape(const std::string &tape_path, const ulex::cli::Tape &tape,
               const std::string &out_dir, const std::vector<std::string> &args) {
    static_assert(std::is_same_v<decltype(&ulex_play_tape), ulex::cli::PlayTape>);
    return ulex::cli::play_tape(tape_path, tape, out_dir, args);
}
