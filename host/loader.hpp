// Modules: loading a module file, checking its record, registering its
// functions, and its start-up and shut-down callbacks.
#pragma once

#include <ulex/ulex.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace ulex {

struct Module {
    std::string path;
    ulex_module_entry *entry;
    bool shut_down = false;
    bool failed = false; // its start-up callback failed, and its functions were dropped
};

// The loaded modules, in load order; module number n is at n - 1. Written only
// while modules are loaded and started, before any request.
std::vector<Module> &loaded_modules();

// The names are the module record's own, which last as long as the module.
struct Function {
    const char *name;
    ulex_handler handler;
    uint64_t by_reference = 0; // bit i: argument i, from the argument-info record; others by value
    std::string_view module_name;
    bool arg_by_reference(uint32_t index) const {
        return index < max_reference_args && ((by_reference >> index) & 1u) != 0;
    }
    static constexpr uint32_t max_reference_args = 64;
};
// Loads a module file and registers its functions; on a refused module returns
// false with a message naming the file and the mismatch, registering nothing.
bool load_module(const std::string &path, std::string &error);
// Start-up callbacks, in load order, once; a module's dependencies (its
// record's list of module names) first. A module whose start-up callback
// fails (returns nonzero) loses its functions.
void start_modules();
void shutdown_modules(); // shut-down callbacks, once, on the calling thread
// One line per loaded module: its name, its version and its file.
void print_module_list(std::FILE *out);
const Function *find_function(std::string_view name);

} // namespace ulex
