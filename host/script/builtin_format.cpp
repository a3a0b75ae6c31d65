// format(fmt, ...): printf's conversions d i u x X o c s f e g and %, with the
// flags - + space 0 #, a width and a precision, either given as * (taken from
// the next argument, as C takes it). Integers convert as 64-bit values; u, x,
// X and o show them unsigned. s takes any value's text, as print shows it.
#include "builtin_args.hpp"
#include "builtin_routines.hpp"

#include "misfits.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

namespace ulex::script {
namespace {

// A width or precision past this is refused: no conversion a terminal shows
// needs more, and snprintf takes them as int.
constexpr int64_t max_field = 1 << 20;

struct Spec {
    std::string flags;
    int64_t width = -1;
    int64_t precision = -1;
    char conversion = 0;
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
        return Value::string(out_);
    }

  private:
    Args args_;
    size_t next_ = 1; // the next argument a conversion takes
    std::string out_;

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
        for (; i < fmt.size() && std::string_view("-+ 0#").find(fmt[i]) != std::string_view::npos;
             ++i)
            spec.flags += fmt[i];
        bool starred = i < fmt.size() && fmt[i] == '*';
        spec.width = field(fmt, i, "width");
        if (starred && spec.width < 0) {
            // A negative width from *: left-justified, as C takes it.
            if (spec.width < -max_field) too_wide("width", std::to_string(spec.width));
            spec.flags += '-';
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
            out_ += '%';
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

    // The C conversion of `spec` with the length modifier `length`.
    static std::string c_format(const Spec &spec, const char *length) {
        std::string f = "%" + spec.flags;
        if (spec.width >= 0) f += std::to_string(spec.width);
        if (spec.precision >= 0) f += "." + std::to_string(spec.precision);
        return f + length + spec.conversion;
    }

    template <typename T>
    void emit(const Spec &spec, const char *length, T value) {
        std::string f = c_format(spec, length);
        char small[128];
        int n = std::snprintf(small, sizeof small, f.c_str(), value);
        if (n < 0) misfit("cannot format '" + f + "'");
        if (static_cast<size_t>(n) < sizeof small) {
            out_.append(small, static_cast<size_t>(n));
            return;
        }
        size_t at = out_.size();
        out_.resize(at + static_cast<size_t>(n) + 1);
        std::snprintf(out_.data() + at, static_cast<size_t>(n) + 1, f.c_str(), value);
        out_.resize(at + static_cast<size_t>(n));
    }

    void integer(const Spec &spec) {
        size_t at = next_;
        const ulex_value &v = take();
        if (v.type_info != ULEX_TAG_LONG) wrong_kind(args_, at, "an integer");
        if (spec.conversion == 'd' || spec.conversion == 'i')
            emit(spec, "ll", static_cast<long long>(v.value.lval));
        else
            emit(spec, "ll", static_cast<unsigned long long>(v.value.lval));
    }

    void floating(const Spec &spec) {
        size_t at = next_;
        const ulex_value &v = take();
        if (!is_number(v)) wrong_kind(args_, at, "a number");
        emit(spec, "", to_double(v));
    }

    // The bytes, padded with spaces to the width (on the right with '-').
    void padded(const Spec &spec, std::string_view bytes) {
        size_t width = spec.width > 0 ? static_cast<size_t>(spec.width) : 0;
        size_t pad = width > bytes.size() ? width - bytes.size() : 0;
        bool left = spec.flags.find('-') != std::string::npos;
        if (!left) out_.append(pad, ' ');
        out_ += bytes;
        if (left) out_.append(pad, ' ');
    }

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
        std::string owned;
        std::string_view bytes;
        if (v.type_info == ULEX_TAG_STRING) {
            bytes = value_string(v);
        } else {
            owned = value_text(v);
            bytes = owned;
        }
        if (spec.precision >= 0) bytes = bytes.substr(0, static_cast<size_t>(spec.precision));
        padded(spec, bytes);
    }
};

} // namespace

Value builtin_format(Args args) { return Formatter(args).run(); }

} // namespace ulex::script
