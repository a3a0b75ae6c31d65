// Reading the references' entry lines into signatures.
#include "tests/support/reference_signatures.hpp"

#include "tests/support/logs.hpp"

#include <regex>
#include <sstream>

namespace support {

std::string describe(const Signature &s) {
    std::string text = std::to_string(s.required) + ".." +
                       (s.total == any_count ? "any" : std::to_string(s.total)) + " by ref [";
    // The separator goes before each position but the first, so an empty list gives "[]".
    for (size_t i = 0; i < s.by_reference.size(); ++i)
        text += (i ? " " : "") + std::to_string(s.by_reference[i]);
    return text + "]";
}

namespace {

Signature parse_arguments(const std::string &list) {
    Signature shape;
    // Once set, this stays set: every argument after the first bracket is optional. "int a, &int
    // b[, int c]" gives 2 required, 3 in all and position 2 by reference.
    bool optional = false;
    // "a[, b]" as "a, [b]": a bracket opens the optional arguments from the next one.
    std::stringstream args(std::regex_replace(list, std::regex(R"(\[,)"), ", ["));
    for (std::string arg; std::getline(args, arg, ',');) {
        // The required arguments counted before the "..." are kept; nothing after it is read.
        if (arg.find("...") != std::string::npos) {
            shape.total = any_count;
            break;
        }
        if (arg.find('[') != std::string::npos) optional = true;
        // A piece of only brackets and spaces names no argument and must not be counted.
        if (arg.find_first_not_of(" []") == std::string::npos) continue;
        ++shape.total;
        if (!optional) ++shape.required;
        // The total has already been raised for this argument, so it is its 1-based position.
        if (arg.find('&') != std::string::npos) shape.by_reference.push_back(shape.total);
    }
    return shape;
}

} // namespace

std::map<std::string, Signature> documented_signatures(const std::string &path,
                                                       std::vector<std::string> &twice) {
    // An unreadable file reads as "", which gives an empty map.
    std::istringstream in(file_text(path));
    std::map<std::string, Signature> out;
    const std::regex entry(R"(`([a-z_0-9]+)\(([^)]*)\)`)");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("- `", 0) != 0) continue;
        // Keeps the closing backtick, which the pattern needs, and drops the description, so a
        // call quoted there is not taken for an entry. Without "`: " the sum wraps to 0 and the
        // line yields nothing.
        std::string head = line.substr(0, line.find("`: ") + 1);
        for (std::sregex_iterator m(head.begin(), head.end(), entry), end; m != end; ++m)
            if (!out.emplace((*m)[1].str(), parse_arguments((*m)[2].str())).second)
                twice.push_back((*m)[1].str());
    }
    return out;
}

} // namespace support
