// Module discovery: the directories to look in and the module files found in them.
#include "module_path.hpp"

#include <algorithm>
#include <filesystem>
#include <set>

namespace ulex {

namespace fs = std::filesystem;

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
    std::error_code ec;
    fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    // Folds any ".." parts textually, without consulting the disk.
    fs::path dir = (program.parent_path() / ULEX_MODULEDIR_FROM_BINDIR).lexically_normal();
    return {{dir.string(), "the installation's"}};
}

ModuleSearch search_modules(const std::vector<ModuleDirectory> &directories,
                            const std::vector<std::string> &given) {
    ModuleSearch search;
    std::set<std::string> names;
    // Only the last path component counts: a given "x/a.so" blocks a.so in every directory.
    for (const std::string &file : given) names.insert(fs::path(file).filename().string());
    for (const ModuleDirectory &dir : directories) {
        ModuleSearch::Place place{dir};
        std::error_code ec;
        std::vector<fs::path> here;
        // With an error code the constructor does not throw; on failure found keeps its -1, which
        // describe_search reports as unreadable.
        fs::directory_iterator entries(dir.path, ec);
        if (!ec) {
            for (const fs::directory_entry &f : entries)
                if (f.path().extension() == ".so" && f.is_regular_file(ec))
                    here.push_back(f.path());
            // Directory iteration has no specified order; sorting makes the load order, and so the
            // module numbers, repeatable.
            std::sort(here.begin(), here.end());
            place.found = 0;
        }
        for (const fs::path &file : here)
            if (names.insert(file.filename().string()).second) {
                search.files.push_back(file.string());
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
