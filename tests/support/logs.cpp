/*
 * Reads files back as raw bytes, through stdio for an open stream and through an ifstream for a
 * path.
 */
#include "tests/support/logs.hpp"

#include <fstream>
#include <iterator>

namespace support {

std::string text_from(std::FILE *file, long from) {
    std::fflush(file);
    std::fseek(file, from, SEEK_SET);
    std::string text;
    // c is an int so that a 0xFF byte stays distinct from EOF.
    for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
    return text;
}

std::string file_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace support
