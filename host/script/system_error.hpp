// The system built-ins' failures. What the world refuses (a missing file, a
// vanished /proc entry, a pipe that cannot seek) is no misuse: the built-in
// gives false quietly and keeps the reason, in the C library's words, for
// last_error() until the next system built-in ends.
#pragma once

#include "script_value.hpp"

#include <cstring>
#include <string>

namespace ulex::script {

namespace detail {
inline thread_local std::string last_system_error;
}

inline const std::string &last_system_error() { return detail::last_system_error; }

// The built-in succeeded: there is no reason to give now.
inline Value system_done(Value result) {
    detail::last_system_error.clear();
    return result;
}

// The built-in failed for `reason`: false.
inline Value system_failed(std::string reason) {
    detail::last_system_error = std::move(reason);
    return Value::boolean(false);
}
inline Value system_failed_errno(int error) { return system_failed(std::strerror(error)); }

} // namespace ulex::script
