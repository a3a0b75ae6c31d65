// The text built-ins. Offsets and lengths count bytes from 0; a negative
// offset counts from the end. chars, width and clip read the bytes as UTF-8
// characters and terminal columns. Arguments are read in place; each result
// is made once, at its final size where that is known.
#include "builtin_args.hpp"
#include "builtin_routines.hpp"
#include "byte_strings.hpp"
#include "utf8.hpp"

#include "misfits.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

namespace ulex::script {
namespace {

// An offset into `size` bytes: a negative one counts from the end, and the
// result lies in [0, size].
size_t offset_in(int64_t offset, size_t size) {
    auto n = static_cast<int64_t>(size);
    // The sum cannot overflow, as n is not negative and offset is. With size 5, -2 gives 3, -9
    // gives 0 and 9 gives 5.
    if (offset < 0) offset = std::max<int64_t>(0, n + offset);
    return static_cast<size_t>(std::min(offset, n));
}

std::string_view non_empty_arg(Args args, size_t i) {
    std::string_view s = string_arg(args, i);
    if (s.empty()) misfit(argument_misfit(i + 1, "to be a non-empty string", "empty string"));
    return s;
}

// Each byte through `change`, in one new string.
template <char (*change)(char)>
Value mapped(Args args) {
    std::string_view s = string_arg(args, 0);
    // The bytes are changed in the new string that out holds, so the script's argument keeps its
    // text.
    Value out = Value::string(s);
    ulex_string *bytes = out.raw().value.str;
    for (size_t i = 0; i < bytes->len; ++i) bytes->val[i] = change(bytes->val[i]);
    return out;
}

// Only ASCII letters change, whatever the locale; the bytes of multi-byte UTF-8 characters pass
// through as they are.
char to_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

} // namespace

// Argument i is the start and the optional one after it a length, or, when negative, an end
// counted from the end of the text. With size 10, (2, 3) gives [2, 5), (2, -3) gives [2, 7), and
// (8, -5) gives the empty [8, 8). start <= end <= size holds in each case.
Range range_arg(Args args, size_t i, size_t size) {
    size_t start = offset_in(int_arg(args, i), size);
    size_t end = size;
    if (args.size() > i + 1) {
        int64_t length = int_arg(args, i + 1);
        end = length < 0 ? std::max(start, offset_in(length, size))
                         : start + std::min(static_cast<uint64_t>(length),
                                            static_cast<uint64_t>(size - start));
    }
    return {start, end};
}

Value builtin_substr(Args args) {
    std::string_view s = string_arg(args, 0);
    Range r = range_arg(args, 1, s.size());
    if (r.end - r.start == 1) return byte_string(static_cast<unsigned char>(s[r.start]));
    return Value::string(s.substr(r.start, r.end - r.start));
}

Value builtin_find(Args args) {
    std::string_view s = string_arg(args, 0);
    std::string_view needle = string_arg(args, 1);
    size_t start = 0;
    if (args.size() > 2) {
        int64_t from = int_arg(args, 2);
        // Without this, offset_in would pull the start back to the end, and an empty needle would
        // be found there. A start equal to the size is still searched.
        if (from > static_cast<int64_t>(s.size())) return Value::integer(-1);
        start = offset_in(from, s.size());
    }
    size_t at = s.find(needle, start);
    return Value::integer(at == std::string_view::npos ? -1 : static_cast<int64_t>(at));
}

// The last needle that starts at or before `start` (the end when none is
// given); a start before the beginning finds nothing.
Value builtin_rfind(Args args) {
    std::string_view s = string_arg(args, 0);
    std::string_view needle = string_arg(args, 1);
    size_t start = s.size();
    if (args.size() > 2) {
        int64_t from = int_arg(args, 2);
        if (from < -static_cast<int64_t>(s.size())) return Value::integer(-1);
        start = offset_in(from, s.size());
    }
    size_t at = s.rfind(needle, start);
    return Value::integer(at == std::string_view::npos ? -1 : static_cast<int64_t>(at));
}

Value builtin_starts_with(Args args) {
    return Value::boolean(string_arg(args, 0).starts_with(string_arg(args, 1)));
}

Value builtin_ends_with(Args args) {
    return Value::boolean(string_arg(args, 0).ends_with(string_arg(args, 1)));
}

Value builtin_replace(Args args) {
    std::string_view s = string_arg(args, 0);
    std::string_view from = non_empty_arg(args, 1);
    std::string_view to = string_arg(args, 2);
    size_t at = s.find(from);
    if (at == std::string_view::npos) return Value::copy_of(args[0]);
    std::string out;
    size_t done = 0;
    // done is the first byte of s not yet copied. The search goes on in s after each match, so
    // inserted text is not searched and matches do not overlap: "aaa" with "aa" replaced by "b"
    // gives "ba".
    for (; at != std::string_view::npos; at = s.find(from, done)) {
        check_result_length(out.size() + (at - done) + to.size());
        out.append(s, done, at - done).append(to);
        done = at + from.size();
    }
    check_result_length(out.size() + s.size() - done);
    // The tail after the last match; done may equal s.size(), which appends nothing.
    out.append(s, done);
    return Value::string(out);
}

namespace {

// Each byte's class for split_words: a word's byte, white space, or NUL,
// which may be a word's byte or the terminator past the last byte.
enum ByteClass : unsigned char { kWordByte, kSpaceByte, kNulByte };
constexpr auto kByteClasses = [] {
    std::array<ByteClass, 256> classes{};
    for (unsigned c = 0; c < 256; ++c)
        classes[c] = is_space(static_cast<char>(c)) ? kSpaceByte : kWordByte;
    classes[0] = kNulByte;
    return classes;
}();

// The first byte from p below 0x21 (white space is among them, and every
// other byte is a word's), eight at a time while eight lie before `end`; else
// where those eight end. In each step the lowest byte flagged is exact.
const char *skip_to_low_byte(const char *p, const char *end) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    for (; end - p >= 8; p += 8) {
        uint64_t x;
        std::memcpy(&x, p, sizeof x);
        uint64_t low = (x - 0x21 * kOnes) & ~x & (0x80 * kOnes);
        if (low != 0) return p + std::countr_zero(low) / 8;
    }
    return p;
}

// With no separator, the words between runs of white space, none empty. The
// bytes of a string value end in a NUL (ulex.h promises it), so the scan for
// a word's end tests the length only at a NUL.
Value split_words(std::string_view s) {
    Value out = Value::new_array();
    const char *p = s.data(), *end = p + s.size();
    auto byte_class = [](const char *at) { return kByteClasses[static_cast<unsigned char>(*at)]; };
    for (;;) {
        while (p < end && byte_class(p) == kSpaceByte) ++p;
        if (p == end) return out;
        const char *word = p;
        for (p = skip_to_low_byte(p, end);; ++p) {
            ByteClass c = byte_class(p);
            if (c == kSpaceByte || (c == kNulByte && p == end)) break;
        }
        ulex_value piece;
        value_set_string(piece, {word, static_cast<size_t>(p - word)});
        array_append_moved(out.raw(), piece);
    }
}

} // namespace

Value builtin_split(Args args) {
    std::string_view s = string_arg(args, 0);
    if (args.size() == 1) return split_words(s);
    std::string_view sep = non_empty_arg(args, 1);
    Value out = Value::new_array();
    for (size_t start = 0;;) {
        size_t at = s.find(sep, start);
        Value piece =
            Value::string(s.substr(start, at == std::string_view::npos ? at : at - start));
        array_append(out.raw(), piece.raw());
        if (at == std::string_view::npos) break;
        start = at + sep.size();
    }
    return out;
}

namespace {

// Copies the bytes to `at` and returns their end: by memcpy, which the
// compiler knows (std::copy goes through memmove's check for overlap).
inline char *put_bytes(char *at, std::string_view bytes) {
    if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
    return at + bytes.size();
}

} // namespace

// The elements' text, as print shows them, with `sep` between: measured
// first, then written once into a string of that length.
Value builtin_join(Args args) {
    const ulex_array *a = array_arg(args, 0);
    std::string_view sep = string_arg(args, 1);
    ArrayEntries entries = array_entries(a);
    if (entries.empty()) return Value::string({});
    TextBuffer text;
    size_t length = sep.size() * (entries.size() - 1);
    check_result_length(length);
    for (const ArrayEntry &e : entries) {
        length += value_text_view(*e.value, text).size();
        if (length > max_result_length) check_result_length(length);
    }
    Value out;
    char *at = value_set_string_space(out.raw(), length);
    bool first = true;
    for (const ArrayEntry &e : entries) {
        if (!first) at = sep.size() == 1 ? (*at = sep[0], at + 1) : put_bytes(at, sep);
        first = false;
        std::string_view piece = value_text_view(*e.value, text);
        at = put_bytes(at, piece);
    }
    return out;
}

Value builtin_upper(Args args) { return mapped<to_upper>(args); }
Value builtin_lower(Args args) { return mapped<to_lower>(args); }

// White space is ASCII's: space, tab, newline, vertical tab, form feed, return.
Value builtin_trim(Args args) {
    std::string_view s = string_arg(args, 0);
    // For text that is all white space, start runs up to end and the second loop does nothing,
    // giving an empty string.
    size_t start = 0, end = s.size();
    while (start < end && is_space(s[start])) ++start;
    while (end > start && is_space(s[end - 1])) --end;
    if (start == 0 && end == s.size()) return Value::copy_of(args[0]);
    return Value::string(s.substr(start, end - start));
}

Value builtin_repeat(Args args) {
    std::string_view s = string_arg(args, 0);
    int64_t n = int_arg(args, 1);
    if (n < 0) misfit("expects a count of at least 0, " + std::to_string(n) + " given");
    auto count = static_cast<uint64_t>(n);
    // This must come before the division below, which would otherwise divide by zero.
    if (s.empty()) return Value::copy_of(args[0]);
    // Dividing avoids the overflow that s.size() * count could have, and keeps the product passed
    // to reserve within the limit.
    if (count > max_result_length / s.size())
        misfit("expects a result of at most " + std::to_string(max_result_length) +
               " bytes, a count of " + std::to_string(n) + " given");
    std::string out;
    out.reserve(s.size() * count);
    for (uint64_t i = 0; i < count; ++i) out += s;
    return Value::string(out);
}

Value builtin_chars(Args args) {
    std::string_view s = string_arg(args, 0);
    Value out = array_for(s.size());
    for (size_t at = 0; at < s.size();) {
        size_t length = utf8_char_at(s, at).length;
        Value c = length == 1 ? byte_string(static_cast<unsigned char>(s[at]))
                              : Value::string(s.substr(at, length));
        array_append(out.raw(), c.raw());
        at += length;
    }
    return out;
}

Value builtin_width(Args args) {
    std::string_view s = string_arg(args, 0);
    int64_t columns = 0;
    for (size_t at = 0; at < s.size();) {
        Utf8Char c = utf8_char_at(s, at);
        columns += utf8_char_width(c);
        at += c.length;
    }
    return Value::integer(columns);
}

// The longest prefix of whole characters that fits: marks of width 0 after
// the last character that fits stay with it.
Value builtin_clip(Args args) {
    std::string_view s = string_arg(args, 0);
    int64_t cols = int_arg(args, 1);
    if (cols < 0)
        misfit("expects a column count of at least 0, " + std::to_string(cols) + " given");
    size_t at = 0;
    for (int64_t used = 0; at < s.size();) {
        Utf8Char c = utf8_char_at(s, at);
        used += utf8_char_width(c);
        if (used > cols) break;
        at += c.length;
    }
    if (at == s.size()) return Value::copy_of(args[0]);
    return Value::string(s.substr(0, at));
}

} // namespace ulex::script
