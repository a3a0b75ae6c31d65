// format(fmt, ...): printf's conversions d i u x X o c s f e g and %, with the
// flags - + space 0 #, a width and a precision, either given as * (taken from
// the next argument, as C takes it). Integers convert as 64-bit values; u, x,
// X and o show them unsigned. s takes any value's text, as print shows it.
// Integers, strings and finite doubles are written here, by printf's rules, and
// the result made on the stack while it is short: a report formats a line
// per call, and snprintf's parsing and glibc's exact multi-precision
// decimals cost more than the rest of the call. Only what that path leaves
// (the '#' form of doubles, infinities and NaN, long precisions) goes to
// snprintf.
#include "builtin_args.hpp"
#include "builtin_routines.hpp"

#include "misfits.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace ulex::script {
namespace {

// A width or precision past this is refused: no conversion a terminal shows
// needs more, and snprintf takes them as int.
constexpr int64_t max_field = 1 << 20;

// A double's precision past this goes to snprintf: the digits of the
// largest double in fixed form, and this many more, fit floating()'s buffer.
constexpr int max_fast_precision = 64;

struct Spec {
    bool left = false;  // -
    bool plus = false;  // +
    bool space = false; // space
    bool zero = false;  // 0
    bool alt = false;   // #
    int64_t width = -1;
    int64_t precision = -1;
    char conversion = 0;
};

// The text being made: in a buffer of its own while it fits, as almost every
// line does, so that the call allocates only its result.
class Output {
  public:
    void append(std::string_view bytes) {
        if (bytes.empty()) return; // its data may be null, which memcpy must not see
        if (!spilled_ && size_ + bytes.size() <= sizeof small_) {
            std::memcpy(small_ + size_, bytes.data(), bytes.size());
            size_ += bytes.size();
            return;
        }
        spill().append(bytes);
    }
    void append(size_t count, char c) {
        if (!spilled_ && size_ + count <= sizeof small_) {
            std::memset(small_ + size_, c, count);
            size_ += count;
            return;
        }
        spill().append(count, c);
    }
    size_t size() const { return spilled_ ? large_.size() : size_; }
    std::string_view view() const {
        return spilled_ ? std::string_view(large_) : std::string_view(small_, size_);
    }

  private:
    char small_[512];
    size_t size_ = 0;
    bool spilled_ = false;
    std::string large_;

    std::string &spill() {
        if (!spilled_) {
            large_.assign(small_, size_);
            spilled_ = true;
        }
        return large_;
    }
};

// How many arguments the format takes after itself; only a call given too
// few is counted, to say how many it needs.
size_t arguments_needed(std::string_view fmt) {
    size_t n = 0;
    for (size_t i = fmt.find('%'); i != std::string_view::npos; i = fmt.find('%', i)) {
        ++i;
        while (i < fmt.size() && std::string_view("-+ 0#").find(fmt[i]) != std::string_view::npos)
            ++i;
        for (int part = 0; part < 2; ++part) {
            if (i < fmt.size() && fmt[i] == '*') ++n, ++i;
            while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') ++i;
            if (part == 0 && i < fmt.size() && fmt[i] == '.')
                ++i;
            else
                break;
        }
        if (i < fmt.size() && fmt[i++] != '%') ++n;
    }
    return n;
}

struct TooFew {};

class Formatter {
  public:
    explicit Formatter(Args args) : args_(args) {}

    Value run() {
        std::string_view fmt = string_arg(args_, 0);
        try {
            for (size_t i = 0; i < fmt.size();) {
                size_t percent = fmt.find('%', i);
                out_.append(fmt.substr(i, percent - i));
                if (percent == std::string_view::npos) break;
                i = convert(fmt, percent + 1);
                check_result_length(out_.size());
            }
        } catch (const TooFew &) {
            size_t needed = 1 + arguments_needed(fmt);
            misfit(count_misfit(needed, needed, args_.size()));
        }
        if (next_ != args_.size()) misfit(count_misfit(next_, next_, args_.size()));
        return Value::string(out_.view());
    }

  private:
    Args args_;
    size_t next_ = 1; // the next argument a conversion takes
    Output out_;

    const ulex_value &take() {
        if (next_ >= args_.size()) throw TooFew{};
        return args_[next_++];
    }

    // A width or precision: digits, or * and the next argument.
    int64_t field(std::string_view fmt, size_t &i, const char *what) {
        if (i < fmt.size() && fmt[i] == '*') {
            ++i;
            size_t at = next_;
            const ulex_value &v = take();
            if (v.type_info != ULEX_TAG_LONG) wrong_kind(args_, at, "an integer");
            if (v.value.lval > max_field) too_wide(what, std::to_string(v.value.lval));
            return v.value.lval;
        }
        int64_t n = -1;
        for (; i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9'; ++i)
            n = std::min<int64_t>(std::max<int64_t>(n, 0) * 10 + (fmt[i] - '0'), max_field + 1);
        if (n > max_field) too_wide(what, "a larger one");
        return n;
    }

    [[noreturn]] static void too_wide(const char *what, const std::string &given) {
        misfit(std::string("expects a ") + what + " of at most " + std::to_string(max_field) +
               ", " + given + " given");
    }

    size_t convert(std::string_view fmt, size_t i) {
        Spec spec;
        for (bool flag = true; flag && i < fmt.size(); i += flag) {
            switch (fmt[i]) {
            case '-':
                spec.left = true;
                break;
            case '+':
                spec.plus = true;
                break;
            case ' ':
                spec.space = true;
                break;
            case '0':
                spec.zero = true;
                break;
            case '#':
                spec.alt = true;
                break;
            default:
                flag = false;
            }
        }
        bool starred = i < fmt.size() && fmt[i] == '*';
        spec.width = field(fmt, i, "width");
        if (starred && spec.width < 0) {
            // A negative width from *: left-justified, as C takes it.
            if (spec.width < -max_field) too_wide("width", std::to_string(spec.width));
            spec.left = true;
            spec.width = -spec.width;
        }
        if (i < fmt.size() && fmt[i] == '.') {
            ++i;
            starred = i < fmt.size() && fmt[i] == '*';
            spec.precision = field(fmt, i, "precision");
            // A negative precision from * is none; "." alone is 0.
            if (spec.precision < 0) spec.precision = starred ? -1 : 0;
        }
        if (i >= fmt.size())
            misfit("expects a conversion after '%' at the end of the format, none given");
        spec.conversion = fmt[i++];
        switch (spec.conversion) {
        case '%':
            out_.append(1, '%');
            break;
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            integer(spec);
            break;
        case 'f':
        case 'e':
        case 'g':
            floating(spec);
            break;
        case 'c':
            character(spec);
            break;
        case 's':
            text(spec);
            break;
        default:
            misfit(std::string("expects a conversion of d i u x X o c s f e g or %, '%") +
                   spec.conversion + "' given");
        }
        return i;
    }

    // `prefix` (a sign, "0x"), `zeros` zeros, then `body`, padded to the
    // width: with spaces before, or after with '-', or with zeros after the
    // prefix with '0' where the conversion lets it.
    void field(const Spec &spec, std::string_view prefix, size_t zeros, std::string_view body,
               bool zero_pads) {
        size_t used = prefix.size() + zeros + body.size();
        size_t width = spec.width > 0 ? static_cast<size_t>(spec.width) : 0;
        size_t pad = width > used ? width - used : 0;
        bool zero_fill = !spec.left && spec.zero && zero_pads;
        if (!spec.left && !zero_fill) out_.append(pad, ' ');
        out_.append(prefix);
        out_.append(zeros + (zero_fill ? pad : 0), '0');
        out_.append(body);
        if (spec.left) out_.append(pad, ' ');
    }

    // printf's rules: a precision is the fewest digits (and turns the '0' flag
    // off); a precision of 0 shows 0 as no digits; '#' puts 0x before a
    // hexadecimal other than 0 and makes an octal start with 0; '+' and space
    // sign only d and i.
    void integer(const Spec &spec) {
        size_t at = next_;
        const ulex_value &v = take();
        if (v.type_info != ULEX_TAG_LONG) wrong_kind(args_, at, "an integer");
        char c = spec.conversion;
        bool is_signed = c == 'd' || c == 'i';
        auto value = static_cast<uint64_t>(v.value.lval);
        bool negative = is_signed && v.value.lval < 0;
        if (negative) value = 0 - value;
        unsigned base = c == 'o' ? 8 : c == 'x' || c == 'X' ? 16 : 10;
        const char *symbols = c == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
        char digits[24];
        char *end = digits + sizeof digits, *first = end;
        if (value != 0 || spec.precision != 0)
            for (uint64_t rest = value; first == end || rest != 0; rest /= base)
                *--first = symbols[rest % base];
        auto count = static_cast<size_t>(end - first);
        size_t least = spec.precision > 0 ? static_cast<size_t>(spec.precision) : 0;
        size_t zeros = least > count ? least - count : 0;
        if (spec.alt && c == 'o' && zeros == 0 && (count == 0 || *first != '0')) zeros = 1;
        std::string_view prefix;
        if (negative)
            prefix = "-";
        else if (is_signed && spec.plus)
            prefix = "+";
        else if (is_signed && spec.space)
            prefix = " ";
        else if (spec.alt && value != 0 && base == 16)
            prefix = c == 'X' ? "0X" : "0x";
        field(spec, prefix, zeros, {first, count}, spec.precision < 0);
    }

    // Finite doubles by std::to_chars, which rounds the exact value as glibc's
    // printf does; the rest by snprintf.
    void floating(const Spec &spec) {
        size_t at = next_;
        const ulex_value &v = take();
        if (!is_number(v)) wrong_kind(args_, at, "a number");
        double d = to_double(v);
        int precision = spec.precision < 0 ? 6 : static_cast<int>(spec.precision);
        if (spec.alt || !std::isfinite(d) || precision > max_fast_precision)
            return by_snprintf(spec, d);
        char c = spec.conversion;
        std::chars_format form = c == 'f'   ? std::chars_format::fixed
                                 : c == 'e' ? std::chars_format::scientific
                                            : std::chars_format::general;
        char digits[400];
        auto [end, error] =
            std::to_chars(digits, digits + sizeof digits, std::fabs(d), form, precision);
        if (error != std::errc{}) return by_snprintf(spec, d);
        std::string_view prefix = std::signbit(d) ? "-" : spec.plus ? "+" : spec.space ? " " : "";
        field(spec, prefix, 0, {digits, static_cast<size_t>(end - digits)}, true);
    }

    // What the fast path leaves of a double.
    void by_snprintf(const Spec &spec, double value) {
        char f[64];
        char *p = f;
        *p++ = '%';
        for (auto [on, flag] :
             {std::pair{spec.left, '-'}, std::pair{spec.plus, '+'}, std::pair{spec.space, ' '},
              std::pair{spec.zero, '0'}, std::pair{spec.alt, '#'}})
            if (on) *p++ = flag;
        if (spec.width >= 0) p = std::to_chars(p, f + sizeof f, spec.width).ptr;
        if (spec.precision >= 0) {
            *p++ = '.';
            p = std::to_chars(p, f + sizeof f, spec.precision).ptr;
        }
        *p++ = spec.conversion;
        *p = '\0';
        char small[128];
        int n = std::snprintf(small, sizeof small, f, value);
        if (n < 0) misfit("cannot format '" + std::string(f) + "'");
        if (static_cast<size_t>(n) < sizeof small) {
            out_.append({small, static_cast<size_t>(n)});
            return;
        }
        std::string large(static_cast<size_t>(n) + 1, '\0');
        std::snprintf(large.data(), large.size(), f, value);
        out_.append({large.data(), static_cast<size_t>(n)});
    }

    // The bytes, padded with spaces to the width (on the right with '-').
    void padded(const Spec &spec, std::string_view bytes) { field(spec, {}, 0, bytes, false); }

    void character(const Spec &spec) {
        size_t at = next_;
        const ulex_value &v = take();
        if (v.type_info != ULEX_TAG_LONG) wrong_kind(args_, at, "an integer");
        if (v.value.lval < 0 || v.value.lval > 255)
            misfit(argument_misfit(at + 1, "to be a byte value from 0 to 255",
                                   std::to_string(v.value.lval)));
        char byte = static_cast<char>(v.value.lval);
        padded(spec, std::string_view(&byte, 1));
    }

    // A precision keeps at most that many bytes.
    void text(const Spec &spec) {
        const ulex_value &v = take();
        TextBuffer buffer;
        std::string_view bytes = value_text_view(v, buffer);
        if (spec.precision >= 0) bytes = bytes.substr(0, static_cast<size_t>(spec.precision));
        padded(spec, bytes);
    }
};

} // namespace

Value builtin_format(Args args) { return Formatter(args).run(); }

} // namespace ulex::script
