// A vitrel call made the way the interpreter makes it, without the script
// language: the module loaded and started, and a prepared frame for each
// function called. What curses writes while starting and ending goes to
// /dev/null; the calls measured write nothing.
#pragma once

#include "calls.hpp"
#include "loader.hpp"
#include "requests.hpp"
#include "tests/support/call_by_name.hpp"
#include "value.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace call_path {

// Runs the step with standard output sent to /dev/null.
template <class Step>
void quietly(Step step) {
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO), null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
    step();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
}

// The module started, a request begun and curses mode entered.
inline void start_vitrel() {
    setenv("TERM", "xterm-256color", 1);
    std::string error;
    if (!ulex::load_module(VITREL_MODULE_PATH, error)) throw std::runtime_error(error);
    ulex::start_modules();
    ulex::request_start();
    quietly([] {
        ulex_value result{};
        if (!support::call_by_name("vitrel_init", nullptr, 0, result))
            throw std::runtime_error("no function vitrel_init");
    });
}

inline void stop_vitrel() {
    quietly([] {
        ulex::request_end();
        ulex::shutdown_modules();
    });
}

// One function and its arguments, called again and again.
class Call {
  public:
    Call(const char *name, std::vector<ulex_value> args) : args_(std::move(args)) {
        fn_ = ulex::find_function(name);
        if (fn_ == nullptr) throw std::runtime_error(std::string("no function ") + name);
    }
    ulex_value operator()() {
        ulex_value result{};
        ulex_set_null(&result);
        ulex::call_function(*fn_, args_.data(), static_cast<uint32_t>(args_.size()), result);
        return result;
    }

  private:
    const ulex::Function *fn_;
    std::vector<ulex_value> args_;
};

inline ulex_value integer(int64_t n) {
    ulex_value v{};
    ulex_set_long(&v, n);
    return v;
}

// A by-reference argument naming the variable slot.
inline ulex_value reference(ulex_value &slot) {
    ulex_value v{};
    v.value.ref = &slot;
    v.type_info = ULEX_TAG_REFERENCE;
    return v;
}

} // namespace call_path
