// docs/functions.md against vitrel and its companion vitrel_ext themselves:
// the same functions, each in its module's part of the page, and for
// each the same number of arguments (required and in all) and the same
// arguments by reference. The names and by-reference flags come from the
// loaded module's record; the counts from what the module's argument parsing
// says when a function is called with none and with far too many. The module
// is loaded in a child process, which reports back as text.
#include "diagnostics.hpp"
#include "loader.hpp"
#include "module/function_order.hpp"
#include "requests.hpp"
#include "tests/support/call_by_name.hpp"
#include "tests/support/child_report.hpp"
#include "tests/support/logs.hpp"
#include "tests/support/reference_signatures.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using support::Signature;

// A function's module and its signature, described as "vitrel_ext 1..2 by ref [2]".
struct Shape {
    std::string module;
    Signature signature;
};

std::string describe(const Shape &s) { return s.module + " " + support::describe(s.signature); }

// docs/functions.md's entries for the modules' functions; those after the
// heading "# The companion module, vitrel_ext" are the companion's.
std::map<std::string, Shape> documented(std::vector<std::string> &twice) {
    const std::string path = SCRIPTS_DIR "/../../docs/functions.md";
    const std::string text = support::file_text(path);
    const size_t companion_part = text.find("\n# The companion module, vitrel_ext\n");
    std::map<std::string, Shape> out;
    for (const auto &[name, signature] : support::documented_signatures(path, twice)) {
        if (!name.starts_with("vitrel_")) continue;
        const size_t entry = text.find("\n- `" + name + "(");
        const bool companion = companion_part != std::string::npos && entry != std::string::npos &&
                               entry > companion_part;
        out[name] = Shape{companion ? "vitrel_ext" : "vitrel", signature};
    }
    return out;
}

// The bound a count warning states, or -1 when the call gave none.
long stated(const std::string &diagnostics, const char *bound) {
    std::smatch m;
    std::regex expects(std::string("expects (exactly|") + bound + ") ([0-9]+) argument");
    return std::regex_search(diagnostics, m, expects) ? std::stol(m[2].str()) : -1;
}

constexpr size_t kTooMany = 40;

// In the child: one line per function of the record, "NAME REQUIRED TOTAL [POS...]".
// A function whose parsing says nothing when given no arguments and far too
// many takes none and ignores what it is given. vitrel_init is not called
// (it would set the terminal up); it reads no arguments.
void report_module(std::FILE *report) {
    std::FILE *log = std::tmpfile();
    std::string error;
    for (const char *path : {VITREL_MODULE_PATH, VITREL_EXT_MODULE_PATH})
        if (!ulex::load_module(path, error)) {
            std::fprintf(report, "load failed: %s\n", error.c_str());
            return;
        }
    ulex::start_modules();
    ulex::set_log(log);
    ulex::request_start();
    std::vector<ulex_value> args(kTooMany);
    for (ulex_value &v : args) ulex_set_long(&v, 0);
    auto diagnostics_of = [&](const std::string &name, uint32_t argc) {
        long start = std::ftell(log);
        ulex_value result{};
        support::call_by_name(name, args.data(), argc, result);
        return support::text_from(log, start);
    };
    for (const ulex::Module &m : ulex::loaded_modules())
        for (const ulex_function_entry *row = m.entry->functions; row->name; ++row) {
            std::string name = row->name;
            long required = 0, total = 0;
            if (name != "vitrel_init") {
                required = std::max(0L, stated(diagnostics_of(name, 0), "at least"));
                total = std::max(0L, stated(diagnostics_of(name, kTooMany), "at most"));
            }
            std::fprintf(report, "%s %s %ld %ld", row->name, m.entry->name, required, total);
            if (row->arg_info != nullptr)
                for (uint32_t i = 0; i < row->num_args; ++i)
                    if (row->arg_info[i + 1].pass_by_reference) std::fprintf(report, " %u", i + 1);
            std::fprintf(report, "\n");
        }
    ulex::request_end();
    ulex::shutdown_modules();
}

std::map<std::string, Shape> in_module(std::string &failure) {
    support::ChildReport child = support::run_in_child(report_module);
    failure = child.failure;
    std::map<std::string, Shape> out;
    std::istringstream report(child.text);
    for (std::string text; std::getline(report, text);) {
        std::stringstream line(text);
        std::string name;
        Shape shape;
        line >> name >> shape.module >> shape.signature.required >> shape.signature.total;
        if (name == "load") failure = text;
        for (size_t position; line >> position;) shape.signature.by_reference.push_back(position);
        out[name] = shape;
    }
    return out;
}

TEST(FunctionReference, MatchesTheModulesFunctionTable) {
    std::vector<std::string> twice;
    std::map<std::string, Shape> doc = documented(twice);
    std::string failure;
    std::map<std::string, Shape> module = in_module(failure);
    ASSERT_EQ(failure, "");
    size_t companion = std::count_if(module.begin(), module.end(),
                                     [](const auto &f) { return f.second.module == "vitrel_ext"; });
    ASSERT_EQ(module.size() - companion, std::size(vitrel::kFunctionOrder));
    ASSERT_GT(companion, 0u);
    EXPECT_TRUE(twice.empty()) << "documented twice: " << twice.front();
    for (const auto &[name, shape] : module) {
        auto found = doc.find(name);
        if (found == doc.end()) {
            ADD_FAILURE() << name << " is missing from docs/functions.md";
            continue;
        }
        EXPECT_EQ(describe(found->second), describe(shape)) << name << ": docs, then module";
    }
    for (const auto &[name, shape] : doc)
        EXPECT_TRUE(module.count(name)) << name << " is documented but not in the module";
}

} // namespace
