// The ulex program: loads the modules, runs one script (or lists the modules
// or their information) in a request on the main thread, and always shuts the
// modules down at the end, whatever way the script ended.
#include "cli/held_diagnostics.hpp"
#include "diagnostics.hpp"
#include "info.hpp"
#include "loader.hpp"
#include "requests.hpp"
#include "script/interpreter.hpp"
#include "script/sources.hpp"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

constexpr const char *usage_line =
    "usage: ulex [--log FILE] [--module FILE]... [--no-default-modules] "
    "(FILE [ARGS...] | -r CODE [ARGS...] | -m | --info)";

constexpr const char *option_lines =
    "  FILE [ARGS...]        run the script FILE; ARGV holds the arguments\n"
    "  -r CODE [ARGS...]     run CODE as a script\n"
    "  -m                    list the loaded modules\n"
    "  --info                print the loaded modules' information\n"
    "  --log FILE            write diagnostics to FILE instead of standard error\n"
    "  --module FILE         load the module FILE as well\n"
    "  --no-default-modules  load only the modules given with --module\n"
    "  -h, --help            print this help\n";

enum class Mode { None, Script, Code, ListModules, Info, Help };

struct Options {
    Mode mode = Mode::None;
    std::string script; // the file, or the code given with -r
    std::vector<std::string> args;
    std::vector<std::string> modules;
    bool default_modules = true;
    std::string log;
};

// Options come first; the first other word is the script, and every word
// after it (or after -r CODE) belongs to the script as ARGV.
bool parse_options(int argc, char **argv, Options &o, std::string &error) {
    int i = 1;
    auto value = [&](const char *option, std::string &out) {
        if (i + 1 >= argc) {
            error = std::string(option) + " needs a value";
            return false;
        }
        out = argv[++i];
        return true;
    };
    auto set_mode = [&](Mode m, const char *option) {
        if (o.mode != Mode::None) {
            error = std::string(option) + " cannot be combined with another mode";
            return false;
        }
        o.mode = m;
        return true;
    };
    for (; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            o.mode = Mode::Help;
            return true;
        } else if (arg == "--log") {
            if (!value("--log", o.log)) return false;
        } else if (arg == "--module") {
            std::string path;
            if (!value("--module", path)) return false;
            // With a slash the loader takes the file itself, never a search of the library path.
            if (path.find('/') == std::string::npos) path = "./" + path;
            o.modules.push_back(path);
        } else if (arg == "--no-default-modules") {
            o.default_modules = false;
        } else if (arg == "-m") {
            if (!set_mode(Mode::ListModules, "-m")) return false;
        } else if (arg == "--info") {
            if (!set_mode(Mode::Info, "--info")) return false;
        } else if (arg == "-r") {
            if (!set_mode(Mode::Code, "-r") || !value("-r", o.script)) return false;
            ++i;
            break;
        } else if (arg == "--") {
            ++i;
            if (i >= argc) {
                error = "no script after --";
                return false;
            }
            if (!set_mode(Mode::Script, "--")) return false;
            o.script = argv[i++];
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + arg;
            return false;
        } else {
            if (o.mode != Mode::None) {
                error = "unexpected argument " + arg;
                return false;
            }
            o.mode = Mode::Script;
            o.script = arg;
            ++i;
            break;
        }
    }
    for (; i < argc; ++i) o.args.emplace_back(argv[i]);
    if (o.mode == Mode::None) {
        error = "no script given";
        return false;
    }
    if ((o.mode == Mode::ListModules || o.mode == Mode::Info) && !o.args.empty()) {
        error = "unexpected argument " + o.args.front();
        return false;
    }
    return true;
}

extern "C" void on_stop_signal(int) { ulex::script::interrupt_requested = 1; }

// Without SA_RESTART, so a module blocked in a read returns and the script
// stops at its next statement. Installed before any module starts, so curses
// sees a handler already in place and leaves these signals alone.
void install_signal_handlers() {
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

bool read_file(const std::string &path, std::string &out, std::string &error) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    bool failed = std::ferror(f);
    int err = errno;
    std::fclose(f);
    if (failed) {
        error = std::strerror(err);
        return false;
    }
    return true;
}

void end_request() { ulex::request_end(); }

int run_script(const Options &o, const ulex::script::Program &program, const std::string &name) {
    ulex::request_start();
    try {
        return ulex::script::run(program, name, o.args, end_request);
    } catch (const std::exception &e) {
        ulex::report_error(e.what());
    }
    ulex::request_end();
    return 1;
}

} // namespace

int main(int argc, char **argv) {
    std::setlocale(LC_ALL, "");
    Options o;
    std::string error;
    if (!parse_options(argc, argv, o, error)) {
        ulex::report_program(error);
        std::fprintf(stderr, "%s\n", usage_line);
        return 2;
    }
    if (o.mode == Mode::Help) {
        std::printf("%s\n%s", usage_line, option_lines);
        return 0;
    }
    install_signal_handlers();

    std::FILE *diagnostics = stderr;
    if (!o.log.empty()) {
        diagnostics = std::fopen(o.log.c_str(), "w");
        if (!diagnostics) {
            ulex::report_program("cannot open log file " + o.log + ": " + std::strerror(errno));
            return 1;
        }
        std::setvbuf(diagnostics, nullptr, _IOLBF, 0);
        ulex::set_log(diagnostics);
    } else {
        ulex::cli::hold_diagnostics_in_screen_mode();
    }
    // Runs after the modules have shut down and given the terminal back.
    auto finish = [&](int status) {
        std::fflush(stdout);
        ulex::cli::release_held_diagnostics();
        if (diagnostics != stderr) {
            ulex::set_log(stderr);
            std::fclose(diagnostics);
        }
        return status;
    };

    // The script is read and parsed before any module loads: a syntax error runs nothing.
    ulex::script::Program program;
    std::string name = o.mode == Mode::Code ? "-" : o.script;
    if (o.mode == Mode::Script || o.mode == Mode::Code) {
        std::string source;
        if (o.mode == Mode::Code) {
            source = o.script;
        } else if (!read_file(o.script, source, error)) {
            ulex::report_program("cannot read " + o.script + ": " + error);
            return finish(1);
        }
        if (!ulex::script::load_program(source, name, program)) return finish(1);
    }

    std::vector<std::string> paths;
    if (o.default_modules) paths = ulex::default_module_paths();
    paths.insert(paths.end(), o.modules.begin(), o.modules.end());
    for (const std::string &path : paths) {
        if (!ulex::load_module(path, error)) {
            ulex::report_program(error);
            ulex::shutdown_modules();
            return finish(1);
        }
    }
    ulex::start_modules();

    int status = 0;
    switch (o.mode) {
    case Mode::ListModules:
        ulex::print_module_list(stdout);
        break;
    case Mode::Info:
        ulex::request_start();
        ulex::print_info(stdout);
        ulex::request_end();
        break;
    default:
        status = run_script(o, program, name);
        break;
    }
    ulex::shutdown_modules();
    return finish(status);
}
