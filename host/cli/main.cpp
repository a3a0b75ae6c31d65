// The ulex program: loads the modules, runs one script (or lists the modules
// or their information) in a request on the main thread, and always shuts the
// modules down at the end, whatever way the script ended.
#include "cli/fatal_signals.hpp"
#include "cli/held_diagnostics.hpp"
#include "cli/module_loading.hpp"
#include "cli/script_file.hpp"
#include "cli/stop_signals.hpp"
#include "cli/tape.hpp"
#include "cli/version.hpp"
#include "diagnostics.hpp"
#include "info.hpp"
#include "loader.hpp"
#include "requests.hpp"
#include "script/disassembler.hpp"
#include "script/machine.hpp"
#include "script/sources.hpp"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char *usage_line =
    "usage: ulex [--log FILE] [--module FILE]... [--no-default-modules] [--tape TAPE [--out DIR]] "
    "(FILE [ARGS...] | - [ARGS...] | -r CODE [ARGS...] | -m | --info | --version)";

constexpr const char *option_lines =
    "  FILE [ARGS...]        run the script FILE; ARGV holds the arguments\n"
    "  - [ARGS...]           run the script read from standard input\n"
    "  -r CODE [ARGS...]     run CODE as a script\n"
    "  -m                    list the loaded modules with their versions\n"
    "  --info                print the loaded modules' information\n"
    "  --version             print the versions of ulex, its modules and curses\n"
    "  --log FILE            write diagnostics to FILE instead of standard error\n"
    "  --module FILE         load the module FILE as well\n"
    "  --no-default-modules  load only the modules given with --module, not those\n"
    "                        in ULEX_MODULE_PATH or the installation\n"
    "  --bytecode            print the script's compiled code instead of running it\n"
    "  --tape TAPE           run the script on an emulated terminal and play TAPE's keys\n"
    "  --out DIR             where --tape writes its snapshots (default: .)\n"
    "  -h, --help            print this help\n";

// None doubles as "no mode chosen yet": parsing fails if it is still None at the end, so main
// never sees it.
enum class Mode { None, Script, Code, ListModules, Info, Version, Help };

// An empty log, tape or out stands for an option that was not given, so --log "" behaves like no
// --log at all.
struct Options {
    Mode mode = Mode::None;
    std::string script; // the file, or the code given with -r
    std::vector<std::string> args;
    ulex::cli::ModuleChoice modules;
    std::string log;
    std::string tape;
    std::string out; // where the tape's snapshots go; the working directory when empty
    bool bytecode = false;
};

// Options come first; the first other word is the script, and every word
// after it (or after -r CODE) belongs to the script as ARGV.
bool parse_options(int argc, char **argv, Options &o, std::string &error) {
    int i = 1;
    // Takes the next word whatever it looks like, so "--log -m" names a log file "-m". It leaves i
    // on the value, and the loop's own ++i then steps past it.
    auto value = [&](const char *option, std::string &out) {
        if (i + 1 >= argc) {
            error = std::string(option) + " needs a value";
            return false;
        }
        out = argv[++i];
        return true;
    };
    // Any second mode is refused, even the same one twice: "-m -m" is an error.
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
            // Returns at once, over any mode already set and past the checks below the loop, so
            // "-m --help" prints the help. A bad option earlier on the line still fails first.
            o.mode = Mode::Help;
            return true;
        } else if (arg == "--log") {
            if (!value("--log", o.log)) return false;
        } else if (arg == "--module") {
            std::string path;
            if (!value("--module", path)) return false;
            // With a slash the loader takes the file itself, never a search of the library path.
            if (path.find('/') == std::string::npos) path = "./" + path;
            o.modules.given.push_back(path);
        } else if (arg == "--tape") {
            if (!value("--tape", o.tape)) return false;
        } else if (arg == "--out") {
            if (!value("--out", o.out)) return false;
        } else if (arg == "--bytecode") {
            o.bytecode = true;
        } else if (arg == "--no-default-modules") {
            o.modules.search = false;
        } else if (arg == "-m") {
            if (!set_mode(Mode::ListModules, "-m")) return false;
        } else if (arg == "--info") {
            if (!set_mode(Mode::Info, "--info")) return false;
        } else if (arg == "--version") {
            if (!set_mode(Mode::Version, "--version")) return false;
        } else if (arg == "-r") {
            if (!set_mode(Mode::Code, "-r") || !value("-r", o.script)) return false;
            // value() left i on the code, and the break skips the loop's increment. For "-r CODE a
            // b", i goes from 1 to 2 in value() and to 3 here, so the arguments start at "a".
            ++i;
            break;
        } else if (arg == "--") {
            ++i;
            if (i >= argc) {
                error = "no script after --";
                return false;
            }
            if (!set_mode(Mode::Script, "--")) return false;
            // The word is taken without looking at it, which is how a script whose name starts
            // with a dash can be run. A plain "-" still means standard input, since read_script
            // decides that.
            o.script = argv[i++];
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + arg;
            return false;
        } else {
            // A lone "-" also lands here, being too short for the option test above. The script
            // modes leave the loop, so a mode already set at this point is -m, --info or
            // --version, which take no words.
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
    if ((o.mode == Mode::ListModules || o.mode == Mode::Info || o.mode == Mode::Version) &&
        !o.args.empty()) {
        error = "unexpected argument " + o.args.front();
        return false;
    }
    if (!o.tape.empty() && o.mode != Mode::Script && o.mode != Mode::Code) {
        error = "--tape needs a script to run";
        return false;
    }
    if (o.bytecode && ((o.mode != Mode::Script && o.mode != Mode::Code) || !o.tape.empty())) {
        error = "--bytecode needs a script and no --tape";
        return false;
    }
    if (!o.out.empty() && o.tape.empty()) {
        error = "--out goes with --tape";
        return false;
    }
    return true;
}

// The same run without --tape, for the child the tape player starts.
std::vector<std::string> tape_child_arguments(const Options &o) {
    // Parsing has already limited --tape to a script file or -r code and refused --bytecode beside
    // it, so neither needs handling here. The "--" keeps a script name with a leading dash from
    // being read as an option. Thus "--log L --tape T s a" becomes "--log L -- s a". Module paths
    // already contain a slash and come through a second parse unchanged.
    std::vector<std::string> a;
    if (!o.modules.search) a.emplace_back("--no-default-modules");
    for (const std::string &m : o.modules.given) a.insert(a.end(), {"--module", m});
    if (!o.log.empty()) a.insert(a.end(), {"--log", o.log});
    a.insert(a.end(), {o.mode == Mode::Code ? "-r" : "--", o.script});
    a.insert(a.end(), o.args.begin(), o.args.end());
    return a;
}

// Handed to script::run as a callback. run_script does not end the request itself when run returns
// normally, so that path relies on this function.
void end_request() {
    ulex::cli::script_stopped();
    ulex::request_end();
}

// The request opened here has three ways to end: directly after printing bytecode, through
// end_request when the script runs, and at the bottom after an exception. The program is moved
// into the run, so the caller must not use it afterwards.
int run_script(const Options &o, ulex::script::Program &program, const std::string &name) {
    ulex::request_start();
    try {
        if (o.bytecode) {
            int status = ulex::script::print_bytecode(program, name, stdout);
            ulex::request_end();
            return status;
        }
        return ulex::script::run(std::move(program), name, o.args, end_request);
    } catch (const std::bad_alloc &) {
        // bad_alloc is itself a std::exception, so its clause has to come first for this message
        // to be used.
        ulex::report_program("out of memory compiling " + name);
    } catch (const std::exception &e) {
        ulex::report_error(e.what());
    }
    ulex::request_end();
    return 1;
}

} // namespace

int main(int argc, char **argv) {
    // Takes the character set from the environment. Without it the process stays in the "C"
    // locale, where multibyte text is not handled; it must come before any module that depends on
    // it.
    std::setlocale(LC_ALL, "");
    Options o;
    std::string error;
    if (!parse_options(argc, argv, o, error)) {
        ulex::report_program(error);
        std::fprintf(stderr, "%s\n", usage_line);
        // Status 2 is for a wrong command line; failures later in main give 1.
        return 2;
    }
    if (o.mode == Mode::Help) {
        std::printf("%s\n%s", usage_line, option_lines);
        return 0;
    }
    // Leaves before signal handlers, log or modules are set up: the child receives --log and the
    // module options and does that for itself.
    if (!o.tape.empty())
        return ulex::cli::play_tape(o.tape, o.out.empty() ? "." : o.out, tape_child_arguments(o));
    ulex::cli::catch_stop_signals();
    ulex::cli::catch_fatal_signals();

    // Staying equal to stderr is how finish knows that there is no log file to close.
    std::FILE *diagnostics = stderr;
    if (!o.log.empty()) {
        diagnostics = std::fopen(o.log.c_str(), "w");
        if (!diagnostics) {
            ulex::report_program("cannot open log file " + o.log + ": " + std::strerror(errno));
            return 1;
        }
        // Line buffering hands each finished line to the system at once, so a crash loses at most
        // an unfinished one.
        std::setvbuf(diagnostics, nullptr, _IOLBF, 0);
        ulex::set_log(diagnostics);
    } else {
        ulex::cli::hold_diagnostics_in_screen_mode();
    }
    // Runs after the modules have shut down and given the terminal back; a
    // run a stop signal ended dies by it here.
    auto finish = [&](int status) {
        // The order matters. Script output is flushed ahead of the held diagnostics, and the
        // dropped repeats are reported before the release, so that a line held at that moment is
        // still printed.
        std::fflush(stdout);
        ulex::report_dropped_repeats();
        ulex::cli::release_held_diagnostics();
        if (diagnostics != stderr) {
            // Diagnostics go back to stderr before the file is closed, as the failure message
            // below must not be written to a closed stream.
            ulex::set_log(stderr);
            int failed = std::fclose(diagnostics) != 0 ? errno : 0;
            // An error from an earlier write replaces the one from closing, since fclose may
            // succeed after a write has failed.
            if (ulex::log_write_error() != 0) failed = ulex::log_write_error();
            if (failed != 0) {
                ulex::report_program("cannot write log file " + o.log + ": " +
                                     std::strerror(failed));
                // A status that already tells of a failure is kept.
                if (status == 0) status = 1;
            }
        }
        // Comes last because it may not return.
        ulex::cli::die_if_stopped();
        return status;
    };

    // The script is read and parsed before any module loads: a syntax error runs nothing.
    ulex::script::Program program;
    std::string name = o.mode == Mode::Code ? "-" : o.script;
    if (o.mode == Mode::Script || o.mode == Mode::Code) {
        std::string source;
        if (o.mode == Mode::Code) {
            source = o.script;
        } else if (!ulex::cli::read_script(o.script, source, error)) {
            std::string what = o.script == "-" ? "standard input" : o.script;
            ulex::report_program("cannot read " + what + ": " + error);
            return finish(1);
        }
        try {
            // No module is loaded yet, so the early returns in this block go to finish without
            // shutdown_modules.
            if (!ulex::script::load_program(source, name, program)) return finish(1);
        } catch (const std::bad_alloc &) {
            // Frees the partly built program first, because building the message needs memory too.
            program = ulex::script::Program();
            ulex::report_program("out of memory parsing " + name);
            return finish(1);
        }
    }

    ulex::ModuleSearch looked;
    if (!ulex::cli::load_chosen_modules(o.modules, looked, error)) {
        ulex::report_program(error);
        // Modules load one at a time, so those before the refused one are already in and are shut
        // down here, although start_modules never ran.
        ulex::shutdown_modules();
        return finish(1);
    }
    ulex::start_modules();

    int status = 0;
    switch (o.mode) {
    case Mode::ListModules:
        ulex::cli::print_modules(stdout, o.modules, looked);
        break;
    case Mode::Version:
        ulex::cli::print_version(stdout);
        break;
    case Mode::Info:
        ulex::request_start();
        ulex::print_info(stdout);
        ulex::request_end();
        break;
    // Only Script and Code get here: None was refused in parsing and Help has returned.
    default:
        status = run_script(o, program, name);
        break;
    }
    ulex::shutdown_modules();
    return finish(status);
}
