// format() against the C library's snprintf: every combination of the flags,
// widths and precisions, over integers and doubles at the edges of their
// ranges and of rounding, must give the same text. format writes integers and
// finite doubles itself, so this is what holds it to printf's rules.
#include "builtin_routines.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using ulex::script::Value;

// Runs the formatter directly on a frame-like array. The two Values must outlive the call, since
// args holds only their raw forms, and the text is copied into a string before the result goes.
std::string formatted(const std::string &fmt, Value arg) {
    Value f = Value::string(fmt);
    ulex_value args[] = {f.raw(), arg.raw()};
    Value out = ulex::script::builtin_format(args);
    return std::string(ulex::value_string(out.raw()));
}

template <typename T>
std::string printed(const std::string &fmt, T value) {
    // snprintf returns the length of the full text even when it was cut, so every case must come
    // to fewer than 1024 characters; the longest below has 1001.
    char buffer[1024];
    int n = std::snprintf(buffer, sizeof buffer, fmt.c_str(), value);
    return std::string(buffer, static_cast<size_t>(n));
}

// Each "%FLAGS WIDTH .PRECISION" that a conversion may start with.
std::vector<std::string> specs() {
    // Each bit of the set picks the flag at its index: 5, bits 0 and 2, gives "%- ". With 32 sets,
    // 5 widths and 8 precisions that makes 1280 specs, among them clashing flags such as '-' with
    // '0'.
    const char flags[] = "-+ 0#";
    std::vector<std::string> out;
    for (unsigned set = 0; set < 32; ++set) {
        std::string f = "%";
        for (unsigned bit = 0; bit < 5; ++bit)
            if (set & (1u << bit)) f += flags[bit];
        for (const char *width : {"", "1", "5", "12", "30"})
            for (const char *precision : {"", ".", ".0", ".1", ".3", ".10", ".17", ".40"})
                out.push_back(f + width + precision);
    }
    return out;
}

TEST(FormatPrintf, IntegersAsSnprintfWritesThem) {
    const int64_t values[] = {0,    1,         -1,        7,         255,
                              -255, 123456789, INT64_MAX, INT64_MIN, INT64_MIN + 1};
    size_t wrong = 0;
    for (const std::string &spec : specs())
        for (char conversion : {'d', 'i', 'u', 'x', 'X', 'o'})
            for (int64_t v : values) {
                std::string got = formatted(spec + conversion, Value::integer(v));
                // snprintf needs "ll" for a 64-bit argument, which format is not given. The
                // unsigned conversions take the value's two's complement bits, so -1 under 'x' is
                // sixteen f's.
                std::string want =
                    conversion == 'd' || conversion == 'i'
                        ? printed(spec + "ll" + conversion, static_cast<long long>(v))
                        : printed(spec + "ll" + conversion, static_cast<unsigned long long>(v));
                // The count rises only on a mismatch and goes on past ten, so the output stays
                // short while the last check still gives the full number.
                if (got != want && ++wrong <= 10)
                    ADD_FAILURE() << spec << conversion << " of " << v << ": \"" << got
                                  << "\", snprintf \"" << want << "\"";
            }
    EXPECT_EQ(wrong, 0u);
}

TEST(FormatPrintf, DoublesAsSnprintfWritesThem) {
    // The halves are exact in binary and show how ties round: 0.5, 1.5 and 2.5 at precision 0 are
    // 0, 2 and 2. 9.9999 carries into a new digit, "10.000" at precision 3.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.5,
                                  1.5,
                                  2.5,
                                  0.125,
                                  -0.001,
                                  1e-5,
                                  0.1,
                                  2.0 / 3,
                                  9.9999,
                                  9.5,
                                  99.995,
                                  123456.789,
                                  1e15,
                                  1e16,
                                  1e21,
                                  -1e100,
                                  5e-324,
                                  2.2250738585072014e-308,
                                  1.7976931348623157e308,
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::nan("")};
    // And doubles of every size, from their bits.
    std::mt19937_64 bits(20270102);
    // The seed is fixed, so each run draws the same doubles. The 24 values above are filled up to
    // 120; bit patterns that are infinite or not a number are drawn again.
    while (values.size() < 120) {
        uint64_t b = bits();
        double d;
        std::memcpy(&d, &b, sizeof d);
        if (std::isfinite(d)) values.push_back(d);
    }
    size_t wrong = 0;
    for (const std::string &spec : specs())
        for (char conversion : {'f', 'e', 'g'})
            for (double v : values) {
                // Huge values under 'f' run to hundreds of digits, so they are tried only with
                // specs of up to four characters: "%.40" is kept, "%-.10" is skipped. Infinities
                // are skipped alike, but a NaN compares false and is always tried.
                if (conversion == 'f' && std::fabs(v) > 1e30 && spec.size() > 4) continue;
                std::string got = formatted(spec + conversion, Value::number(v));
                std::string want = printed(spec + conversion, v);
                if (got != want && ++wrong <= 10)
                    ADD_FAILURE() << spec << conversion << " of " << v << ": \"" << got
                                  << "\", snprintf \"" << want << "\"";
            }
    EXPECT_EQ(wrong, 0u);
}

// Results longer than the formatter's buffer on the stack, which it leaves in
// the middle of a conversion.
TEST(FormatPrintf, LongResultsAsSnprintfWritesThem) {
    std::string filler(500, 'x');
    // The 500 characters of filler come first, so the padded number starts far into the result.
    EXPECT_EQ(formatted(filler + "%20d|", Value::integer(-42)), printed(filler + "%20d|", -42));
    EXPECT_EQ(formatted("%700d", Value::integer(7)), printed("%700d", 7));
    // With '-' the padding follows the number, so the '|' must land as character 1001.
    EXPECT_EQ(formatted("%-1000.3f|", Value::number(2.5)), printed("%-1000.3f|", 2.5));
    // The only nonzero digit is the last of the 300 decimals.
    EXPECT_EQ(formatted("%.300f", Value::number(1e-300)), printed("%.300f", 1e-300));
    EXPECT_EQ(formatted("%#.70e", Value::number(1.0 / 3)), printed("%#.70e", 1.0 / 3));
    // The largest double has 309 digits before the point, and six decimals by default.
    EXPECT_EQ(formatted("%f", Value::number(1.7976931348623157e308)),
              printed("%f", 1.7976931348623157e308));
}

} // namespace
