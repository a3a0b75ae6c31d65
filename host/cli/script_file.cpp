// Reading the script: a file or a pipe, through the one bounded reader that
// included files use too.
#include "cli/script_file.hpp"

#include "script/whole_file.hpp"

namespace ulex::cli {

bool read_script(const std::string &path, std::string &out, std::string &error) {
    return script::read_whole_file(path, script::max_script_bytes, out, error);
}

} // namespace ulex::cli
