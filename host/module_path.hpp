// Where the program looks for modules: the directories of ULEX_MODULE_PATH,
// then the installation's module directory, found from the program's own
// location so that a moved installation still finds its modules (and its
// tape player, found the same way).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ulex {

struct ModuleDirectory {
    std::string path;
    std::string origin; // what named it, for messages: "ULEX_MODULE_PATH" or "the installation's"
};

// The program's own file, its links resolved; "" when it cannot be read,
// errno saying why.
std::string program_file();

// `relative` taken from the program's own directory, "." and ".." resolved
// (the installation's other files lie there); "" as program_file.
std::string beside_program(std::string_view relative);

// ULEX_MODULE_PATH's form: directories separated by ':', empty entries skipped.
std::vector<ModuleDirectory> module_path_directories(std::string_view list);

// The installation's module directory beside the program's own directory (in
// the build tree too, which has the installed layout); none when the program's
// location cannot be read.
std::vector<ModuleDirectory> installation_module_directory();

struct ModuleSearch {
    struct Place {
        ModuleDirectory directory;
        int found = -1; // module files taken from it; -1 when it is not a readable directory
    };
    std::vector<Place> places;      // every directory looked in, in order
    std::vector<std::string> files; // the module files to load, in order
};

// Every *.so file in the directories, in name order within each. As in a
// command search path, the first file of a name wins: a later directory's file
// of a name found before, or of the name of one of the `given` files (the
// --module files), is skipped.
ModuleSearch search_modules(const std::vector<ModuleDirectory> &directories,
                            const std::vector<std::string> &given);

// The places looked in, one indented line each, for "no module loaded".
std::string describe_search(const ModuleSearch &search);

} // namespace ulex
