// The version listing. The host does not link curses; the curses version is
// read from the library a loaded module brought into the process, so it is
// the one that module runs with.
#include "cli/version.hpp"

#include "loader.hpp"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>

namespace ulex::cli {
namespace {

// The first loaded object whose file name starts with "libncurses".
int find_ncurses(dl_phdr_info *info, size_t, void *data) {
    const char *name = info->dlpi_name;
    const char *base = std::strrchr(name, '/');
    base = base ? base + 1 : name;
    if (std::strncmp(base, "libncurses", 10) != 0) return 0;
    *static_cast<std::string *>(data) = name;
    return 1;
}

std::string curses_version() {
    std::string path;
    dl_iterate_phdr(find_ncurses, &path);
    if (path.empty()) return {};
    // RTLD_NOLOAD: only a handle on the copy already in the process.
    void *handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) return {};
    std::string version;
    using VersionFn = const char *(*)();
    if (auto fn = reinterpret_cast<VersionFn>(dlsym(handle, "curses_version")))
        if (const char *text = fn()) version = text;
    dlclose(handle);
    return version;
}

} // namespace

void print_version(std::FILE *out) {
    std::fprintf(out, "ulex %s\nhost API %d (build %s)\n", ULEX_VERSION, ULEX_API_NO,
                 ULEX_BUILD_ID);
    if (loaded_modules().empty()) std::fprintf(out, "no module loaded\n");
    for (const Module &m : loaded_modules())
        std::fprintf(out, "module %s %s (%s)\n", m.entry->name,
                     m.entry->version ? m.entry->version : "(no version)", m.path.c_str());
    std::string curses = curses_version();
    std::fprintf(out, "%s\n", curses.empty() ? "curses: none loaded" : curses.c_str());
}

} // namespace ulex::cli
