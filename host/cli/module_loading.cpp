// Choosing and loading the program's modules.
#include "cli/module_loading.hpp"

#include "loader.hpp"

#include <cstdlib>

namespace ulex::cli {

// Stops at the first refusal and leaves the modules loaded so far in place for the caller to shut
// down. Without a search, `looked` is left as the caller passed it.
bool load_chosen_modules(const ModuleChoice &choice, ModuleSearch &looked, std::string &error) {
    for (const std::string &path : choice.given)
        if (!load_module(path, error)) return false;
    if (!choice.search) return true;
    const char *env = std::getenv("ULEX_MODULE_PATH");
    // An unset variable and an empty one are treated alike here; only print_modules tells them
    // apart.
    std::vector<ModuleDirectory> dirs = module_path_directories(env ? env : "");
    std::vector<ModuleDirectory> installed = installation_module_directory();
    // Appending keeps the directories from ULEX_MODULE_PATH ahead of the installation's own.
    dirs.insert(dirs.end(), installed.begin(), installed.end());
    looked = search_modules(dirs, choice.given);
    for (const std::string &path : looked.files)
        if (!load_module(path, error)) return false;
    return true;
}

void print_modules(std::FILE *out, const ModuleChoice &choice, const ModuleSearch &looked) {
    if (!loaded_modules().empty()) {
        print_module_list(out);
    } else if (!choice.search) {
        std::fprintf(out, "no module loaded: --no-default-modules and no --module given\n");
    } else {
        // The temporary string lives until fprintf returns, so its c_str() stays valid for the
        // call.
        std::fprintf(out, "no module loaded; looked in:\n%s", describe_search(looked).c_str());
        if (std::getenv("ULEX_MODULE_PATH") == nullptr)
            std::fprintf(out, "  (ULEX_MODULE_PATH is not set)\n");
    }
}

} // namespace ulex::cli
