// A vitrel script for a screen test, in a temporary directory of its own that
// also holds the files the script makes and the log of ulex's diagnostics.
#pragma once

#include "tests/screen/screen.hpp"
#include "tests/support/logs.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>

namespace screen_tests {

class Script {
  public:
    explicit Script(std::string_view text) {
        std::string pattern = testing::TempDir() + "vitrel_script_XXXXXX";
        dir_ = mkdtemp(pattern.data());
        std::ofstream(path("script.ulx")) << text;
    }
    ~Script() { std::filesystem::remove_all(dir_); }
    Script(const Script &) = delete;
    Script &operator=(const Script &) = delete;

    std::string path(std::string_view name) const { return dir_ + "/" + std::string(name); }
    std::vector<std::string> argv() const {
        return {ULEX_BIN_DIR "/ulex", "--log", path("log"), path("script.ulx")};
    }
    // The ulex command line as one shell word list, for tests that run it from a shell.
    std::string command() const {
        std::string line;
        for (const std::string &word : argv()) line += "'" + word + "' ";
        return line;
    }
    std::string log() const { return support::file_text(path("log")); }

  private:
    std::string dir_;
};

// The lines appear in this order on the screen, each below the one before.
inline testing::AssertionResult in_order(const screen::Screen &s,
                                         const std::vector<std::string> &lines) {
    std::string text = s.text();
    size_t at = 0;
    for (const std::string &line : lines) {
        size_t found = text.find(line, at);
        if (found == std::string::npos)
            return testing::AssertionFailure() << "\"" << line << "\" missing or out of order\n"
                                               << s.dump();
        at = text.find('\n', found);
        if (at == std::string::npos) at = text.size();
    }
    return testing::AssertionSuccess();
}

} // namespace screen_tests
