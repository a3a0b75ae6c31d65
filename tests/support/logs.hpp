// Reading back what a test wrote to a log or a file.
#pragma once

#include <cstdio>
#include <string>

namespace support {

// What the open file holds from the byte at `from` to its end, written out
// first; the file is left positioned at its end.
std::string text_from(std::FILE *file, long from = 0);

// The whole file at the path, byte for byte; "" when it cannot be read.
std::string file_text(const std::string &path);

} // namespace support
