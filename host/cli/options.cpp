// The program's options, their parser and their help, from one table.
#include "cli/options.hpp"

#include "cli/tape.hpp"

#include <algorithm>

namespace ulex::cli {

namespace {

using enum OptionKind;

// Row order is the order of the usage line and of --help. A new setting needs a row, a Setting
// value and a case in parse_options. A new choice needs a row and a Mode value, and ends in the
// parser's default case unless it takes a value or names a script.
constexpr OptionRow options[] = {
    {"--log", "", "FILE", Once, Setting::Log, Mode::None,
     "write diagnostics to FILE instead of standard error"},
    {"--module", "", "FILE", Repeated, Setting::Module, Mode::None, "load the module FILE as well"},
    {"--no-default-modules", "", "", Once, Setting::NoDefaultModules, Mode::None,
     "load only the modules given with --module, not those\nin ULEX_MODULE_PATH or the "
     "installation"},
    {"--bytecode", "", "", Once, Setting::Bytecode, Mode::None,
     "print the script's compiled code instead of running it"},
    {"--tape", "", "TAPE", Once, Setting::Tape, Mode::None,
     "run the script on an emulated terminal and play TAPE's\ncommands (below)"},
    {"--out", "", "DIR", Once, Setting::Out, Mode::None,
     "where --tape writes its snapshots (default: .)"},
    {"FILE", "", "[ARGS...]", Choice, Setting::None, Mode::Script,
     "run the script FILE; ARGV holds the arguments"},
    {"-", "", "[ARGS...]", Choice, Setting::None, Mode::Script,
     "run the script read from standard input"},
    {"-r", "", "CODE [ARGS...]", Choice, Setting::None, Mode::Code, "run CODE as a script"},
    {"--check", "", "FILE", Choice, Setting::None, Mode::Check,
     "compile the script FILE and its includes, report what\nis wrong, and run nothing"},
    {"-m", "", "", Choice, Setting::None, Mode::ListModules,
     "list the loaded modules with their versions"},
    {"--info", "", "", Choice, Setting::None, Mode::Info, "print the loaded modules' information"},
    {"--version", "", "", Choice, Setting::None, Mode::Version,
     "print the versions of ulex, its modules and curses"},
    {"--help", "-h", "", Choice, Setting::None, Mode::Help, "print this help"},
};

const OptionRow *find_option(std::string_view word) {
    // Without the test for an empty alias, an empty argument would equal the empty alias of the
    // first row and be taken for --log. As it is, "" matches no row and goes on to be a script
    // name.
    for (const OptionRow &row : options)
        if (row.name == word || (!row.alias.empty() && row.alias == word)) return &row;
    return nullptr;
}

std::string shown_name(const OptionRow &row) {
    std::string name(row.name);
    if (!row.alias.empty()) name = std::string(row.alias) + ", " + name;
    if (!row.value.empty()) name += " " + std::string(row.value);
    return name;
}

} // namespace

std::span<const OptionRow> option_table() { return options; }

// One index walks the words from left to right, and the value lambda moves it too. Settings and
// the mode are stored as they come; rules that join two of them wait until the loop has seen them
// all. When this returns false, o may be partly filled.
bool parse_options(int argc, char **argv, Options &o, std::string &error) {
    int i = 1;
    auto value = [&](std::string_view option, std::string &out) {
        if (i + 1 >= argc) {
            error = std::string(option) + " needs a value";
            return false;
        }
        // The next word is taken whatever it looks like, so "--log --help" names a log file
        // "--help". The index is left on the value, and the loop's own ++i steps past it.
        out = argv[++i];
        return true;
    };
    auto set_mode = [&](Mode m, std::string_view option) {
        // Mode::None means that nothing has been chosen yet, so "--check a -m" fails at -m.
        if (o.mode != Mode::None) {
            error = std::string(option) + " cannot be combined with another mode";
            return false;
        }
        o.mode = m;
        return true;
    };
    bool script_named = false; // the script (or -r's code) is named: the rest is ARGV
    for (; i < argc && !script_named; ++i) {
        std::string arg = argv[i];
        const OptionRow *row = find_option(arg);
        std::string said = row ? std::string(row->name) : arg; // as messages name it
        if (arg == "--") {
            if (++i >= argc) {
                error = "no script after --";
                return false;
            }
            // The word after -- is the script even if it starts with a dash or matches an option:
            // "-- -m" runs a script named -m.
            arg = argv[i];
            row = find_option("FILE");
        } else if (!row && arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + arg;
            return false;
        } else if (!row) {
            // A bare word is the script only while no mode is chosen. In "--check a b" the mode is
            // already Check, so b is refused.
            if (o.mode != Mode::None) {
                error = "unexpected argument " + arg;
                return false;
            }
            row = find_option("FILE");
        }
        // Returns before the mode check and the rules after the loop, so "-m --help" still gives
        // the help. Faults in earlier words have already been reported, and a --help after the
        // script's name is part of ARGV and never gets here.
        if (row->mode == Mode::Help) { // whatever came before it
            o.mode = Mode::Help;
            return true;
        }
        if (row->kind == OptionKind::Choice && !set_mode(row->mode, said)) return false;
        switch (row->mode) {
        case Mode::Script:
            o.script = arg;
            script_named = true;
            // This continue belongs to the for loop: ++i runs first, then script_named ends the
            // loop, which leaves the index on the first word of ARGV.
            continue;
        case Mode::Code:
            if (!value(said, o.script)) return false;
            script_named = true;
            continue;
        // script_named stays false, so options may still follow the file, as in "--check a --log
        // l".
        case Mode::Check:
            if (!value(said, o.script)) return false;
            continue;
        case Mode::None:
            break;
        default:
            continue;
        }
        // Reached only by rows whose mode is None, which are the settings.
        switch (row->setting) {
        case Setting::Log:
            if (!value(row->name, o.log)) return false;
            break;
        case Setting::Module: {
            std::string path;
            if (!value(row->name, path)) return false;
            // With a slash the loader takes the file itself, never a search of the library path.
            if (path.find('/') == std::string::npos) path = "./" + path;
            o.modules.given.push_back(path);
            break;
        }
        case Setting::Tape:
            if (!value(row->name, o.tape)) return false;
            break;
        case Setting::Out:
            if (!value(row->name, o.out)) return false;
            break;
        case Setting::Bytecode:
            o.bytecode = true;
            break;
        case Setting::NoDefaultModules:
            o.modules.search = false;
            break;
        case Setting::None:
            break;
        }
    }
    // For "ulex --log l s a b" the index stands at 4 here, so args becomes a and b.
    for (; i < argc; ++i) o.args.emplace_back(argv[i]);
    if (o.mode == Mode::None) {
        error = "no script given";
        return false;
    }
    bool runs = o.mode == Mode::Script || o.mode == Mode::Code;
    if (!runs && !o.args.empty()) {
        error = "unexpected argument " + o.args.front();
        return false;
    }
    // An empty string stands for an option that was not given, here and in the checks below, so
    // --tape "" counts as no tape.
    if (!o.tape.empty() && !runs) {
        error = "--tape needs a script to run";
        return false;
    }
    if (o.bytecode && (!runs || !o.tape.empty())) {
        error = "--bytecode needs a script and no --tape";
        return false;
    }
    if (!o.out.empty() && o.tape.empty()) {
        error = "--out goes with --tape";
        return false;
    }
    return true;
}

std::string usage_line() {
    // Collected apart, so that the settings come before the modes whatever the order of the rows.
    std::string settings, modes;
    for (const OptionRow &row : options) {
        std::string word(row.name);
        if (!row.value.empty()) word += " " + std::string(row.value);
        if (row.kind == OptionKind::Choice) {
            if (row.mode == Mode::Help) continue; // -h, --help: said by the help itself
            modes += (modes.empty() ? "" : " | ") + word;
        } else {
            settings += " [" + word + "]" + (row.kind == OptionKind::Repeated ? "..." : "");
        }
    }
    return "usage: ulex" + settings + " (" + modes + ")";
}

std::string help_text() {
    static constexpr std::size_t column = 26, width = 80;
    // NAME, then the help from the column on (on a line of its own past a long name).
    auto line = [](std::string name, std::string_view help) {
        std::string out;
        // A name of up to 23 characters shares its line with the help: two spaces before it and at
        // least one after it fill the 26 columns. A longer one, such as the click command with its
        // buttons, gets a line of its own, and the cleared name then pads the help line.
        if (name.size() + 3 > column) {
            out = "  " + name + "\n";
            name.clear();
        }
        // The <= lets an empty help text still print its name. After the last piece start is size
        // + 1, which ends the loop.
        for (std::size_t start = 0; start <= help.size();) {
            std::size_t end = std::min(help.find('\n', start), help.size());
            name.resize(column - 2, ' ');
            out += "  " + name + std::string(help.substr(start, end - start)) + "\n";
            name.clear();
            start = end + 1;
        }
        return out;
    };
    // A paragraph broken between words to fit the width.
    auto paragraph = [](const std::string &text) {
        std::string out, row;
        for (std::size_t start = 0; start < text.size();) {
            std::size_t end = std::min(text.find(' ', start), text.size());
            std::string word = text.substr(start, end - start);
            // Each row is indented by two, so its text may hold 78 characters. A longer word is
            // not split; it gets a row to itself and runs over.
            if (!row.empty() && row.size() + 1 + word.size() > width - 2) {
                out += "  " + row + "\n";
                row.clear();
            }
            row += (row.empty() ? "" : " ") + word;
            start = end + 1;
        }
        // The last row is still pending when the words run out.
        return out + "  " + row + "\n";
    };
    std::string text = usage_line() + "\n";
    for (const OptionRow &row : options) text += line(shown_name(row), row.help);
    text += "\nTape commands, one a line:\n";
    for (const TapeCommandRow &row : tape_command_table())
        text += line(std::string(row.name) + (row.form.empty() ? "" : " ") + std::string(row.form),
                     row.help);
    text += "\n" + paragraph("Keys: " + key_names() + ".");
    text += paragraph("Times: " + time_form() + ".");
    return text;
}

} // namespace ulex::cli
