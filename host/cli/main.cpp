// The ulex program: loads the modules, runs one script (or lists the modules
// or their information) in a request on the main thread, and always shuts the
// modules down at the end, whatever way the script ended.
#include "cli/fatal_signals.hpp"
#include "cli/held_diagnostics.hpp"
#include "cli/module_loading.hpp"
#include "cli/options.hpp"
#include "cli/script_file.hpp"
#include "cli/stop_signals.hpp"
#include "cli/tape_loading.hpp"
#include "cli/version.hpp"
#include "diagnostics.hpp"
#include "info.hpp"
#include "loader.hpp"
#include "requests.hpp"
#include "script/compiler.hpp"
#include "script/disassembler.hpp"
#include "script/machine.hpp"
#include "script/sources.hpp"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <malloc.h>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

using ulex::cli::Mode;
using ulex::cli::Options;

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

// --check: the compiler's verdict on the script and its includes, and nothing run.
int check_script(const ulex::script::Program &program, const std::string &name) {
    ulex::request_start();
    int status = 0;
    try {
        ulex::script::CompiledProgram code;
        if (!ulex::script::compile_or_report(program, ulex::script::files_of(program, name), code))
            status = 1;
    } catch (const std::bad_alloc &) {
        ulex::report_program("out of memory compiling " + name);
        status = 1;
    }
    ulex::request_end();
    return status;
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
    // The user's locale where it matters: characters and their widths (curses, text built-ins),
    // date() and the system's messages. Numbers keep the C locale's form, whatever the user's.
    for (int category : {LC_CTYPE, LC_TIME, LC_MESSAGES}) std::setlocale(category, "");
    // malloc keeps small freed chunks apart, unmerged, and walks them all,
    // cold, at the next large request: a script that drops a million lines
    // pays for each twice. Merged as they are freed, they cost less; the
    // strings freed and made again at a high rate are the host's own pool's.
    mallopt(M_MXFAST, 0);
    Options o;
    std::string error;
    if (!ulex::cli::parse_options(argc, argv, o, error)) {
        ulex::report_program(error);
        std::fprintf(stderr, "%s\n", ulex::cli::usage_line().c_str());
        return 2;
    }
    if (o.mode == Mode::Help) {
        std::fputs(ulex::cli::help_text().c_str(), stdout);
        return 0;
    }
    if (!o.tape.empty())
        return ulex::cli::load_and_play_tape(o.tape, o.out.empty() ? "." : o.out,
                                             tape_child_arguments(o));
    ulex::cli::catch_stop_signals();
    ulex::cli::catch_fatal_signals();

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
    // Runs after the modules have shut down and given the terminal back; a
    // run a stop signal ended dies by it here.
    auto finish = [&](int status) {
        std::fflush(stdout);
        ulex::report_dropped_repeats();
        ulex::cli::release_held_diagnostics();
        if (diagnostics != stderr) {
            ulex::set_log(stderr);
            int failed = std::fclose(diagnostics) != 0 ? errno : 0;
            if (ulex::log_write_error() != 0) failed = ulex::log_write_error();
            if (failed != 0) {
                ulex::report_program("cannot write log file " + o.log + ": " +
                                     std::strerror(failed));
                if (status == 0) status = 1;
            }
        }
        ulex::cli::die_if_stopped();
        return status;
    };

    // The script is read and parsed before any module loads: a syntax error runs nothing.
    ulex::script::Program program;
    std::string name = o.mode == Mode::Code ? "-" : o.script;
    if (o.mode == Mode::Script || o.mode == Mode::Code || o.mode == Mode::Check) {
        std::string source;
        if (o.mode == Mode::Code) {
            source = o.script;
        } else if (!ulex::cli::read_script(o.script, source, error)) {
            std::string what = o.script == "-" ? "standard input" : o.script;
            ulex::report_program("cannot read " + what + ": " + error);
            return finish(1);
        }
        try {
            if (!ulex::script::load_program(source, name, program)) return finish(1);
        } catch (const std::bad_alloc &) {
            program = ulex::script::Program();
            ulex::report_program("out of memory parsing " + name);
            return finish(1);
        }
    }

    ulex::ModuleSearch looked;
    if (!ulex::cli::load_chosen_modules(o.modules, looked, error)) {
        ulex::report_program(error);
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
    case Mode::Check:
        status = check_script(program, name);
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
