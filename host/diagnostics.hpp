// The engine's own reports, in the same one-line form as a module's.
#pragma once

#include <string>

namespace ulex {

// "FILE:LINE: LEVEL: FUNCTION(): MESSAGE", the function part only while a
// module function is being called.
void report(int severity, const std::string &message);

} // namespace ulex
