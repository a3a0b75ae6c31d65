// The loaded modules, in load order; module number n is at n - 1.
#pragma once

#include <ulex/ulex.h>

#include <string>
#include <vector>

namespace ulex {

struct Module {
    std::string path;
    ulex_module_entry *entry;
    bool shut_down = false;
};

// Written only while modules are loaded and started, before any request.
std::vector<Module> &loaded_modules();

} // namespace ulex
