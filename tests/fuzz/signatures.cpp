// Prints the signature of every function of the modules given, read from the
// loaded modules themselves so the fuzzer's list cannot drift from it: the names from its
// function table, the by-reference positions from its argument-info records,
// and the argument counts and kinds from the host's own reports when each
// function is called with arguments of the wrong kind.
//
// One line per function: NAME MIN MAX KIND... with KIND one of int, string,
// bool, resource, resource? (or null), array, array?, any; a "&" prefix marks
// a by-reference argument. A function that takes no arguments reads none and
// runs once; TERM is unset so that vitrel_init cannot set a terminal up.
#include "array.hpp"
#include "calls.hpp"
#include "diagnostics.hpp"
#include "loader.hpp"
#include "requests.hpp"
#include "tests/support/logs.hpp"
#include "value.hpp"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

namespace {

// Every report since the last call, from the log file.
std::string take_reports(std::FILE *log) {
    std::string text = support::text_from(log);
    std::rewind(log);
    if (ftruncate(fileno(log), 0) != 0) std::perror("ftruncate");
    return text;
}

struct Probe {
    const ulex::Function &fn;
    std::FILE *log;
    ulex_value resource{};

    // The host's report for a call with these arguments.
    std::string call(std::vector<ulex_value> args) {
        ulex_value result{};
        ulex_set_null(&result);
        ulex::call_function(fn, args.data(), static_cast<uint32_t>(args.size()), result);
        ulex::value_release(result);
        for (ulex_value &a : args) ulex::value_release(a);
        return take_reports(log);
    }

    static ulex_value array() {
        ulex_value v{};
        ulex::array_init(v);
        return v;
    }

    // A value the kind accepts, so the next argument gets read.
    ulex_value accepted(const std::string &kind) const {
        ulex_value v{};
        if (kind == "string") {
            ulex::value_set_string(v, "x");
        } else if (kind.starts_with("resource")) {
            v = resource;
            moru_resource_addref(v.value.res);
        } else if (kind.starts_with("array") || kind == "any") {
            v = array();
        } else {
            ulex_set_long(&v, 0);
        }
        return v;
    }

    // "expects exactly 4 arguments, 9 given" -> 4.
    static size_t count_in(const std::string &report, size_t otherwise) {
        size_t at = report.find("expects ");
        if (at == std::string::npos || report.find(" given", at) == std::string::npos)
            return otherwise;
        size_t digit = report.find_first_of("0123456789", at);
        return digit == std::string::npos ? otherwise : std::stoul(report.substr(digit));
    }

    static std::string kind_in(const std::string &report) {
        const std::pair<const char *, const char *> kinds[] = {
            {"to be an integer", "int"},      {"to be a string", "string"},
            {"to be a boolean", "bool"},      {"to be a resource or null", "resource?"},
            {"to be a resource", "resource"}, {"to be an array or null", "array?"},
        };
        for (auto [text, kind] : kinds)
            if (report.find(text) != std::string::npos) return kind;
        return "any";
    }

    void print() {
        constexpr size_t kMany = 12;
        std::vector<ulex_value> many;
        for (size_t i = 0; i < kMany; ++i) many.push_back(array());
        size_t most = count_in(call(many), 0);
        size_t least = most == 0 ? 0 : count_in(call({}), 0);
        std::printf("%s %zu %zu", fn.name, least, most);
        std::vector<std::string> kinds;
        for (size_t i = 0; i < most; ++i) {
            std::vector<ulex_value> args;
            for (const std::string &k : kinds) args.push_back(accepted(k));
            args.push_back(array());
            while (args.size() < least) args.push_back(array());
            kinds.push_back(kind_in(call(args)));
            std::printf(" %s%s", fn.arg_by_reference(static_cast<uint32_t>(i)) ? "&" : "",
                        kinds.back().c_str());
        }
        std::printf("\n");
    }
};

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s MODULE.so...\n", argv[0]);
        return 2;
    }
    unsetenv("TERM");
    std::string error;
    for (int i = 1; i < argc; ++i)
        if (!ulex::load_module(argv[i], error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    ulex::start_modules();
    ulex::request_start();
    std::FILE *log = std::tmpfile();
    ulex::set_log(log);
    // A resource of no module's kind: the parser takes any resource for "r".
    ulex_value resource{};
    ulex_set_resource(&resource, moru_register_resource(nullptr, 0));
    for (const ulex::Module &m : ulex::loaded_modules())
        for (const ulex_function_entry *f = m.entry->functions; f->name != nullptr; ++f)
            if (const ulex::Function *fn = ulex::find_function(f->name))
                Probe{*fn, log, resource}.print();
    ulex::value_release(resource);
    ulex::request_end();
    ulex::shutdown_modules();
    ulex::set_log(nullptr);
    std::fclose(log);
    return 0;
}
