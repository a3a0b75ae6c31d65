// docs/builtins.md against the built-in table: the same built-ins, and for
// each the same number of arguments (required and in all) and the same
// arguments by reference.
#include "builtins.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ulex::script::BuiltinRow;

struct Shape {
    size_t required = 0;
    size_t total = 0;                 // BuiltinRow::any for "..."
    std::vector<size_t> by_reference; // 1-based positions
};

std::string describe(const Shape &s) {
    std::string text = std::to_string(s.required) + ".." +
                       (s.total == BuiltinRow::any ? "any" : std::to_string(s.total)) + " by ref [";
    for (size_t i = 0; i < s.by_reference.size(); ++i)
        text += (i ? " " : "") + std::to_string(s.by_reference[i]);
    return text + "]";
}

// "- `NAME(kind a, &kind b[, kind c])`: ..." lines; one may list several
// built-ins ("- `upper(string s)`, `lower(string s)`: ...").
std::map<std::string, Shape> documented(std::vector<std::string> &twice) {
    std::ifstream in(DOCS_DIR "/builtins.md");
    std::map<std::string, Shape> out;
    const std::regex entry(R"(`([a-z_]+)\(([^)]*)\)`)");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("- `", 0) != 0) continue;
        std::string head = line.substr(0, line.find("`: ") + 1);
        for (std::sregex_iterator m(head.begin(), head.end(), entry), end; m != end; ++m) {
            Shape shape;
            bool optional = false;
            // "a[, b]" as "a, [b]": a bracket opens the optional arguments from the next one.
            std::stringstream args(std::regex_replace((*m)[2].str(), std::regex(R"(\[,)"), ", ["));
            for (std::string arg; std::getline(args, arg, ',');) {
                if (arg.find("...") != std::string::npos) {
                    shape.total = BuiltinRow::any;
                    break;
                }
                if (arg.find('[') != std::string::npos) optional = true;
                if (arg.find_first_not_of(" []") == std::string::npos) continue;
                ++shape.total;
                if (!optional) ++shape.required;
                if (arg.find('&') != std::string::npos) shape.by_reference.push_back(shape.total);
            }
            if (!out.emplace((*m)[1].str(), shape).second) twice.push_back((*m)[1].str());
        }
    }
    return out;
}

Shape in_table(const BuiltinRow &row) {
    Shape shape{row.min_args, row.max_args, {}};
    for (size_t i = 0; i < 32; ++i)
        if (row.arg_by_reference(i)) shape.by_reference.push_back(i + 1);
    return shape;
}

TEST(BuiltinReference, MatchesTheBuiltinTable) {
    std::vector<std::string> twice;
    std::map<std::string, Shape> doc = documented(twice);
    EXPECT_TRUE(twice.empty()) << "documented twice: " << twice.front();
    size_t rows = 0;
    for (const BuiltinRow &row : ulex::script::builtin_rows()) {
        ++rows;
        std::string name(row.name);
        auto found = doc.find(name);
        if (found == doc.end()) {
            ADD_FAILURE() << name << " is missing from docs/builtins.md";
            continue;
        }
        EXPECT_EQ(describe(found->second), describe(in_table(row))) << name << ": docs, then table";
        EXPECT_EQ(ulex::script::find_builtin(name), &row) << name << " is in the table twice";
    }
    EXPECT_EQ(rows, 77u);
    for (const auto &[name, shape] : doc)
        EXPECT_TRUE(ulex::script::find_builtin(name))
            << name << " is documented but not a built-in";
}

} // namespace
