// The 256 one-byte strings, made once per thread and shared from then on, so
// that reading a string a character at a time (s[i], substr(s, i, 1))
// allocates nothing. Each thread has its own: reference counts are not atomic.
#pragma once

#include "script_value.hpp"

namespace ulex::script {

Value byte_string(unsigned char byte);

} // namespace ulex::script
