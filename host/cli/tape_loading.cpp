// Loading the tape player's library, found from the program's own location as
// the installation's modules are.
#include "cli/tape_loading.hpp"

#include "diagnostics.hpp"
#include "module_path.hpp"
#include "script/whole_file.hpp"

#include <dlfcn.h>

#include <cerrno>
#include <cstring>

namespace ulex::cli {

int load_and_play_tape(const std::string &tape_path, const std::string &out_dir,
                       const std::vector<std::string> &args) {
    std::string source, error;
    if (!script::read_whole_file(tape_path, tape_limit, source, error)) {
        report_program("cannot read the tape " + tape_path + ": " + error);
        return 2;
    }
    Tape tape;
    if (!parse_tape(source, tape, error)) {
        report_program(tape_path + ":" + error);
        return 2;
    }
    std::string path = beside_program(ULEX_TAPE_PLAYER_FROM_BINDIR);
    if (path.empty()) {
        report_program("cannot find this program's own file to load the tape player: " +
                       std::string(std::strerror(errno)));
        return 1;
    }
    void *player = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto play = player ? reinterpret_cast<PlayTape>(dlsym(player, play_tape_symbol)) : nullptr;
    if (!play) {
        const char *why = dlerror();
        report_program("cannot load the tape player " + path + ": " + (why ? why : "no entry"));
        return 1;
    }
    // The player stays loaded: the program ends with the tape.
    return play(tape_path, tape, out_dir, args);
}

} // namespace ulex::cli
