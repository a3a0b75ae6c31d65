// The program's options: one table gives the parser its names, and the usage
// line and --help their text; a test holds the man page and the README to it.
#pragma once

#include "cli/module_loading.hpp"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ulex::cli {

enum class Mode { None, Script, Code, Check, ListModules, Info, Version, Help };

enum class OptionKind {
    Once,     // a setting: [NAME VALUE] in the usage line
    Repeated, // a setting that may come again: [NAME VALUE]...
    Choice,   // says what the run does: one of the usage line's alternatives
};

// What a setting sets.
enum class Setting { None, Log, Module, NoDefaultModules, Bytecode, Tape, Out };

struct OptionRow {
    std::string_view name;  // "--log"; "FILE" and "-" for the script's own words
    std::string_view alias; // "-h" for --help, or ""
    std::string_view value; // what follows it in the usage line: "FILE", "[ARGS...]", or ""
    OptionKind kind;
    Setting setting;       // what it sets, for a Once or Repeated row
    Mode mode;             // the mode it chooses, for a Choice row
    std::string_view help; // its --help line; '\n' continues it on the next line
};

std::span<const OptionRow> option_table();

struct Options {
    Mode mode = Mode::None;
    std::string script; // the file, or the code given with -r
    std::vector<std::string> args;
    ModuleChoice modules;
    std::string log;
    std::string tape;
    std::string out; // where the tape's snapshots go; the working directory when empty
    bool bytecode = false;
};

// Options come first; the first other word is the script, and every word after it (or after
// -r CODE) belongs to the script as ARGV. On a fault, false with the reason in error.
bool parse_options(int argc, char **argv, Options &o, std::string &error);

// "usage: ulex [--log FILE] ... (FILE [ARGS...] | ...)".
std::string usage_line();
// The usage line, then a line for each option and the tape's commands.
std::string help_text();

} // namespace ulex::cli
