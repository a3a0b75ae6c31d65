// A script for a screen test, written to a temporary file that goes away
// with the test, and the command line that runs it under ulex.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace screen_tests {

class ScriptFile {
  public:
    explicit ScriptFile(std::string_view source) {
        char name[] = "/tmp/vitrel-test-XXXXXX.ulx";
        int fd = mkstemps(name, 4);
        close(fd);
        path_ = name;
        std::ofstream(path_) << source;
    }
    ~ScriptFile() { std::remove(path_.c_str()); }
    ScriptFile(const ScriptFile &) = delete;
    ScriptFile &operator=(const ScriptFile &) = delete;

    const std::string &path() const { return path_; }
    std::vector<std::string> command() const { return {ULEX_BIN_DIR "/ulex", path_}; }

  private:
    std::string path_;
};

} // namespace screen_tests
