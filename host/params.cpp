// Parameter parsing: the arguments of the call in progress checked against a
// type-spec and stored in the handler's out-variables; a misfit is reported
// once, naming the function, the position, what was expected and what was given.
#include "diagnostics.hpp"
#include "misfits.hpp"
#include "parsed_letters.hpp"
#include "threads.hpp"
#include "value.hpp"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <iterator>
#include <string>

namespace ulex {
namespace {

uint16_t direct_tag(char code) {
    switch (code) {
    case 'l':
        return ULEX_TAG_LONG;
    case 's':
        return ULEX_TAG_STRING;
    case 'r':
        return ULEX_TAG_RESOURCE;
    case 'a':
        return ULEX_TAG_ARRAY;
    default:
        return 0;
    }
}

bool read_letters(const char *text, ParsedLetters &parsed) {
    bool optional = false;
    for (const char *p = text; *p; ++p) {
        char c = *p;
        if (c == '|') {
            if (optional) return false;
            optional = true;
        } else if (c == '/' || c == '!') {
            if (parsed.count == 0) return false;
            ParsedLetter &last = parsed.letters[parsed.count - 1];
            if (c == '/') {
                last.separate = true;
                last.direct = 0;
            }
            if (c == '!') {
                if (last.code != 'r' && last.code != 'a' && last.code != 'z') return false;
                last.nullable = true;
            }
        } else if (c == 'l' || c == 's' || c == 'b' || c == 'r' || c == 'z' || c == 'a') {
            if (parsed.count == std::size(parsed.letters)) return false;
            parsed.letters[parsed.count++] = {direct_tag(c), c, false, false};
            if (!optional) parsed.required = parsed.count;
        } else {
            return false;
        }
    }
    return true;
}

const char *expected_name(const ParsedLetter &l) {
    switch (l.code) {
    case 'l':
        return "an integer";
    case 's':
        return "a string";
    case 'b':
        return "a boolean";
    case 'r':
        return l.nullable ? "a resource or null" : "a resource";
    case 'a':
        return l.nullable ? "an array or null" : "an array";
    default:
        return "a value";
    }
}

// A string that is wholly a decimal integer in range, white space around it allowed.
bool decimal_integer(std::string_view s, int64_t &out) {
    size_t i = 0, end = s.size();
    while (i < end && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    while (end > i && std::isspace(static_cast<unsigned char>(s[end - 1]))) --end;
    bool negative = false;
    if (i < end && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i == end) return false;
    uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    uint64_t n = 0;
    for (; i < end; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        unsigned digit = s[i] - '0';
        if (n > (limit - digit) / 10) return false;
        n = n * 10 + digit;
    }
    out = negative ? static_cast<int64_t>(0 - n) : static_cast<int64_t>(n);
    return true;
}

bool to_integer(const ulex_value &v, int64_t &out) {
    switch (v.type_info) {
    case ULEX_TAG_LONG:
        out = v.value.lval;
        return true;
    case ULEX_TAG_FALSE:
        out = 0;
        return true;
    case ULEX_TAG_TRUE:
        out = 1;
        return true;
    case ULEX_TAG_DOUBLE: {
        double d = v.value.dval;
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return false;
        if (static_cast<double>(static_cast<int64_t>(d)) != d) return false;
        out = static_cast<int64_t>(d);
        return true;
    }
    case ULEX_TAG_STRING:
        return decimal_integer(value_string(v), out);
    default:
        return false;
    }
}

bool to_boolean(const ulex_value &v, uint8_t &out) {
    switch (v.type_info) {
    case ULEX_TAG_NULL:
    case ULEX_TAG_FALSE:
        out = 0;
        return true;
    case ULEX_TAG_TRUE:
        out = 1;
        return true;
    case ULEX_TAG_LONG:
        out = v.value.lval != 0;
        return true;
    case ULEX_TAG_STRING: {
        std::string_view s = value_string(v);
        out = !(s.empty() || s == "0");
        return true;
    }
    default:
        return false;
    }
}

// The out-variables of one letter, as the caller passed them.
struct Targets {
    union {
        int64_t *integer;   // l
        char **bytes;       // s
        uint8_t *boolean;   // b
        ulex_value **value; // r, z, a
    } to;
    size_t *length; // s
};

// Read in the function that owns the list: the list stays out of memory then.
[[gnu::always_inline]] inline Targets take_targets(char code, va_list &out) {
    Targets d{};
    switch (code) {
    case 'l':
        d.to.integer = va_arg(out, int64_t *);
        break;
    case 's':
        d.to.bytes = va_arg(out, char **);
        d.length = va_arg(out, size_t *);
        break;
    case 'b':
        d.to.boolean = va_arg(out, uint8_t *);
        break;
    default:
        d.to.value = va_arg(out, ulex_value **);
        break;
    }
    return d;
}

// Stores one argument in its out-variables, or returns false for a misfit.
bool store(ThreadState &t, const ParsedLetter &l, ulex_value *slot, const Targets &d) {
    if (l.separate) value_separate(*slot);
    const ulex_value &v = *slot;
    switch (l.code) {
    case 'l': {
        int64_t n;
        if (!to_integer(v, n)) return false;
        *d.to.integer = n;
        return true;
    }
    case 's': {
        if (v.type_info == ULEX_TAG_STRING) {
            *d.to.bytes = v.value.str->val;
            *d.length = v.value.str->len;
            return true;
        }
        if (v.type_info != ULEX_TAG_LONG && v.type_info != ULEX_TAG_DOUBLE) return false;
        const std::string &text = t.scratch.emplace_front(value_text(v));
        *d.to.bytes = const_cast<char *>(text.c_str());
        *d.length = text.size();
        return true;
    }
    case 'b':
        return to_boolean(v, *d.to.boolean);
    default:
        if (l.nullable && v.type_info == ULEX_TAG_NULL) return true;
        if (l.code == 'r' && v.type_info != ULEX_TAG_RESOURCE) return false;
        if (l.code == 'a' && v.type_info != ULEX_TAG_ARRAY) return false;
        *d.to.value = slot;
        return true;
    }
}

// A type-spec not in the cache: read, then kept; null when it is invalid.
[[gnu::noinline]] const ParsedLetters *read_and_keep(LetterCache &letter_cache, const char *text) {
    ParsedLetters fresh;
    if (text == nullptr || !read_letters(text, fresh)) return nullptr;
    letter_cache.keep(text, fresh);
    return letter_cache.find(text);
}

// The reports, kept out of the way of the calls that fit.
[[gnu::cold, gnu::noinline]] int invalid_type_spec(const char *text) {
    report(ULEX_SEVERITY_WARNING, "invalid type-spec \"" + std::string(text ? text : "") + "\"");
    return -1;
}
[[gnu::cold, gnu::noinline]] int count_misfit_found(const ParsedLetters &parsed, size_t given) {
    report(ULEX_SEVERITY_WARNING, count_misfit(parsed.required, parsed.count, given));
    return -1;
}
[[gnu::cold, gnu::noinline]] int kind_misfit_found(size_t position, const ParsedLetter &l,
                                                   const ulex_value &given) {
    report(ULEX_SEVERITY_WARNING, kind_misfit(position, expected_name(l), given));
    return -1;
}

// Every argument, converted where its letter allows; the first misfit is
// reported and ends the parsing.
[[gnu::noinline]] int store_all(ThreadState &t, const ParsedLetters &parsed, ulex_value *args,
                                size_t given, va_list &out) {
    for (size_t i = 0; i < given; ++i) {
        const ParsedLetter &l = parsed.letters[i];
        ulex_value *slot = deref(&args[i]);
        if (!store(t, l, slot, take_targets(l.code, out)))
            return kind_misfit_found(i + 1, l, *slot);
    }
    return 0;
}

} // namespace

} // namespace ulex

using namespace ulex;

extern "C" int moru_parse_parameters(uint32_t argc, const char *type_spec, ...) {
    ThreadState &t = this_thread();
    const ParsedLetters *parsed = type_spec ? t.letter_cache.find(type_spec) : nullptr;
    if (parsed == nullptr) {
        parsed = read_and_keep(t.letter_cache, type_spec);
        if (parsed == nullptr) return invalid_type_spec(type_spec);
    }
    // Only arguments the call really has can be read, whatever count is claimed.
    const ulex_call_frame *frame = t.frame;
    size_t given = frame ? std::min<size_t>(argc, frame->argc) : 0;
    if (given < parsed->required || given > parsed->count)
        return count_misfit_found(*parsed, given);
    ulex_value *args = frame ? frame->args : nullptr;
    // The arguments that the letters take as they are, in a loop of few
    // values. The first other one sends every argument along the general
    // path, which stores the same in those already stored: so the loop keeps
    // no account of how far it read the out-variables.
    va_list out;
    va_start(out, type_spec);
    size_t i = 0;
    for (; i < given; ++i) {
        const ParsedLetter &l = parsed->letters[i];
        ulex_value *slot = &args[i];
        uint32_t tag = slot->type_info;
        // No letter's direct tag is a reference's: the general path reads through one.
        if (tag != uint32_t{l.direct}) break;
        // The tag, equal to the letter's own, tells which out-variables it has.
        if (tag == ULEX_TAG_LONG) {
            *va_arg(out, int64_t *) = slot->value.lval;
        } else if (tag == ULEX_TAG_STRING) {
            *va_arg(out, char **) = slot->value.str->val;
            *va_arg(out, size_t *) = slot->value.str->len;
        } else {
            *va_arg(out, ulex_value **) = slot;
        }
    }
    va_end(out);
    if (i == given) return 0;
    va_start(out, type_spec);
    int status = store_all(t, *parsed, args, given, out);
    va_end(out);
    return status;
}
