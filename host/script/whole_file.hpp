// Reading a whole file into memory, bounded: the script, its includes, tapes
// and read_file/read_lines all read through this, so they refuse the same
// things with the same words.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace ulex::script {

// The largest script or included file read: far beyond any script written by
// hand, and small enough that compiling it fits in memory.
inline constexpr size_t max_script_bytes = size_t{64} << 20;

// The bytes of the file at `path` ("-" is standard input, whatever it is),
// at most `limit` of them; or false and the reason: the system's words, "not
// a file or a pipe" for a device or a socket (/dev/zero never ends), "larger
// than N MiB" (or bytes, below one MiB), or "out of memory". A path holding
// a NUL byte is refused, never cut short at it.
bool read_whole_file(const std::string &path, size_t limit, std::string &out, std::string &error);

// The same checks and refusals, the bytes given to `chunk` as they are read
// (at most 64 KiB at a time) rather than gathered; a regular file's size
// goes to `size` first. On a refusal after some chunks, those chunks have
// been given: the caller drops what it made of them. Either function may
// throw std::bad_alloc, which is the refusal "out of memory".
bool read_file_chunks(const std::string &path, size_t limit,
                      const std::function<void(size_t)> &size,
                      const std::function<void(std::string_view)> &chunk, std::string &error);

// "larger than 64 MiB": the words of the size refusal for `limit`.
std::string larger_than(size_t limit);

} // namespace ulex::script
