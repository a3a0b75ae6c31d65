// The program's modules: the --module files first, then the modules found in
// ULEX_MODULE_PATH's directories and the installation's module directory.
#pragma once

#include "module_path.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace ulex::cli {

struct ModuleChoice {
    std::vector<std::string> given; // the --module files, in order
    bool search = true;             // false with --no-default-modules: the given files only
};

// Loads the chosen modules; at the first one refused, returns false with the
// loader's message. `looked` tells where the search looked.
bool load_chosen_modules(const ModuleChoice &choice, ModuleSearch &looked, std::string &error);

// For -m: one line per loaded module, or, when none is loaded, where the
// program looked.
void print_modules(std::FILE *out, const ModuleChoice &choice, const ModuleSearch &looked);

} // namespace ulex::cli
