// Module discovery: the directories to look in and the module files found in them.
// It uses the C library's calls rather than std::filesystem, which would bring
// the C++ library's locales and streams into the engine library.
#include "module_path.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>

namespace ulex {
namespace {

// `relative` taken from the absolute directory `dir`, with "." and ".." resolved.
std::string joined_normal(std::string_view dir, std::string_view relative) {
    std::vector<std::string_view> parts;
    auto add = [&](std::string_view path) {
        while (!path.empty()) {
            size_t slash = path.find('/');
            std::string_view part = path.substr(0, slash);
            if (part == "..") {
                if (!parts.empty()) parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            if (slash == std::string_view::npos) break;
            path.remove_prefix(slash + 1);
        }
    };
    add(dir);
    add(relative);
    std::string out;
    for (std::string_view part : parts) (out += '/') += part;
    return out.empty() ? "/" : out;
}

std::string_view file_name(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A module file's name: NAME.so, where NAME is not empty.
bool module_file_name(std::string_view name) { return name.size() > 3 && name.ends_with(".so"); }

// The module files directly in `dir`, in name order; false when it cannot be read.
bool module_files_in(const std::string &dir, std::vector<std::string> &names) {
    std::unique_ptr<DIR, int (*)(DIR *)> entries(opendir(dir.c_str()), closedir);
    if (!entries) return false;
    while (const dirent *e = readdir(entries.get())) {
        if (!module_file_name(e->d_name)) continue;
        // A link or an unknown type is followed, as loading it would.
        struct stat st;
        bool regular =
            e->d_type == DT_REG ||
            ((e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) &&
             fstatat(dirfd(entries.get()), e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode));
        if (regular) names.emplace_back(e->d_name);
    }
    std::sort(names.begin(), names.end());
    return true;
}

} // namespace

std::string program_file() {
    std::string path(256, '\0');
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0) return {};
        if (static_cast<size_t>(n) < path.size()) {
            path.resize(static_cast<size_t>(n));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::string beside_program(std::string_view relative) {
    std::string program = program_file();
    if (program.empty()) return {};
    return joined_normal(std::string_view(program).substr(0, program.rfind('/')), relative);
}

// Turns a path list and the program's own location into directories, then picks the module files
// to load from them. One set of file names spans the given files and all directories, so directory
// order decides which file of a name is taken.
std::vector<ModuleDirectory> module_path_directories(std::string_view list) {
    std::vector<ModuleDirectory> out;
    while (!list.empty()) {
        size_t colon = list.find(':');
        std::string_view entry = list.substr(0, colon);
        if (!entry.empty()) out.push_back({std::string(entry), "ULEX_MODULE_PATH"});
        if (colon == std::string_view::npos) break;
        // Drops the colon as well, so "a::b" leaves ":b", whose empty entry is skipped, and then
        // "b".
        list.remove_prefix(colon + 1);
    }
    return out;
}

std::vector<ModuleDirectory> installation_module_directory() {
    std::string dir = beside_program(ULEX_MODULEDIR_FROM_BINDIR);
    if (dir.empty()) return {};
    return {{std::move(dir), "the installation's"}};
}

ModuleSearch search_modules(const std::vector<ModuleDirectory> &directories,
                            const std::vector<std::string> &given) {
    ModuleSearch search;
    std::set<std::string> names;
    for (const std::string &file : given) names.emplace(file_name(file));
    for (const ModuleDirectory &dir : directories) {
        ModuleSearch::Place place{dir};
        std::vector<std::string> here;
        if (module_files_in(dir.path, here)) place.found = 0;
        std::string prefix = dir.path.ends_with('/') ? dir.path : dir.path + '/';
        for (const std::string &name : here)
            if (names.insert(name).second) {
                search.files.push_back(prefix + name);
                ++place.found;
            }
        search.places.push_back(std::move(place));
    }
    return search;
}

std::string describe_search(const ModuleSearch &search) {
    std::string out;
    for (const ModuleSearch::Place &p : search.places) {
        out += "  " + p.directory.path + " (" + p.directory.origin + "): ";
        if (p.found < 0)
            out += "not a readable directory";
        else if (p.found == 0)
            out += "no *.so file";
        else
            out += std::to_string(p.found) + (p.found == 1 ? " *.so file" : " *.so files");
        out += "\n";
    }
    return out;
}

} // namespace ulex
