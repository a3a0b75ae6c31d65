// Parameter parsing through the probe's parse functions: what each letter
// takes and gives, counts, optional presets, "r!" and the misfit reports.
#include "host_fixture.hpp"
#include "parsed_letters.hpp"

namespace hosttest {
namespace {

// One row of a table: a call, and all it should leave behind. A refused call still has a result,
// the dump "null", beside its report.
struct Case {
    std::string function;
    std::vector<Value> args;
    std::string result; // dump of what the function returned
    std::string report; // the diagnostic after "FILE:LINE: warning: FUNCTION(): ", or none
};

class Parse : public Host {
  protected:
    // Runs the rows in order and compares both the returned value and the whole log. Each row
    // expects only its own report, so this relies on log() giving just what was written since it
    // was last read.
    void check(const std::vector<Case> &cases) {
        for (const Case &c : cases) {
            std::string args;
            for (const Value &a : c.args) args += a.dump() + "; ";
            // Names the row in a failure message, for example probe_parse_ll(int(1); int(2); ),
            // since all rows share the same two expectations.
            SCOPED_TRACE(c.function + "(" + args + ")");
            EXPECT_EQ(call(c.function, c.args).dump(), c.result);
            std::string expected;
            // An empty report means that the log must be empty too, so an unexpected warning fails
            // the row. Otherwise the line is built around the position t.ulx:3, as in "t.ulx:3:
            // warning: probe_parse_l(): expects exactly 1 argument, 0 given".
            if (!c.report.empty())
                expected = "t.ulx:3: warning: " + c.function + "(): " + c.report + "\n";
            EXPECT_EQ(log(), expected);
        }
    }
};

TEST_F(Parse, IntegerLetter) {
    const std::string misfit = "expects argument 1 to be an integer, ";
    // A double is taken only if it is whole and in range: 3.0 gives 3, while 2.5 is refused, and
    // so is 9223372036854775808.0, which is 2^63, one past the largest integer. Strings may have
    // spaces around the number and a sign, but no trailing letters, and they meet the same limit:
    // the smallest integer is read, one past the largest is not.
    check({
        {"probe_parse_l", {I(5)}, "int(5)", ""},
        {"probe_parse_l", {B(true)}, "int(1)", ""},
        {"probe_parse_l", {B(false)}, "int(0)", ""},
        {"probe_parse_l", {D(3.0)}, "int(3)", ""},
        {"probe_parse_l", {D(-2.0)}, "int(-2)", ""},
        {"probe_parse_l", {S(" 12 ")}, "int(12)", ""},
        {"probe_parse_l", {S("-9223372036854775808")}, "int(-9223372036854775808)", ""},
        {"probe_parse_l", {S("+7")}, "int(7)", ""},
        {"probe_parse_l", {D(2.5)}, "null", misfit + "double given"},
        {"probe_parse_l", {D(9.3e18)}, "null", misfit + "double given"},
        {"probe_parse_l", {D(9223372036854775808.0)}, "null", misfit + "double given"},
        {"probe_parse_l", {S("12abc")}, "null", misfit + "string given"},
        {"probe_parse_l", {S("9223372036854775808")}, "null", misfit + "string given"},
        {"probe_parse_l", {S("")}, "null", misfit + "string given"},
        {"probe_parse_l", {S(" ")}, "null", misfit + "string given"},
        {"probe_parse_l", {N()}, "null", misfit + "null given"},
        {"probe_parse_l", {A({})}, "null", misfit + "array given"},
    });
}

TEST_F(Parse, StringAndBooleanLetters) {
    // The first row gives explicit lengths because a plain literal would end at its zero byte; 15
    // counts the whole dump, quotes included. For the boolean letter only "" and "0" are false
    // among these strings, so "00" gives 1. Doubles are refused there even when whole, though the
    // integer letter takes them.
    check({
        {"probe_parse_s", {S(std::string("a\0b", 3))}, std::string("string(3) \"a\0b\"", 15), ""},
        {"probe_parse_s", {I(-42)}, "string(3) \"-42\"", ""},
        {"probe_parse_s", {D(1.5)}, "string(3) \"1.5\"", ""},
        {"probe_parse_s", {B(true)}, "null", "expects argument 1 to be a string, boolean given"},
        {"probe_parse_s", {N()}, "null", "expects argument 1 to be a string, null given"},
        {"probe_parse_b", {B(true)}, "int(1)", ""},
        {"probe_parse_b", {B(false)}, "int(0)", ""},
        {"probe_parse_b", {I(7)}, "int(1)", ""},
        {"probe_parse_b", {I(0)}, "int(0)", ""},
        {"probe_parse_b", {N()}, "int(0)", ""},
        {"probe_parse_b", {S("")}, "int(0)", ""},
        {"probe_parse_b", {S("0")}, "int(0)", ""},
        {"probe_parse_b", {S("00")}, "int(1)", ""},
        {"probe_parse_b", {D(1.0)}, "null", "expects argument 1 to be a boolean, double given"},
        {"probe_parse_b", {A({})}, "null", "expects argument 1 to be a boolean, array given"},
    });
}

TEST_F(Parse, ValueArrayAndResourceLetters) {
    Value alpha = call("probe_make_alpha", {I(1)});
    // The rows below spell out resource number 1, so there is no point in going on if the number
    // differs.
    ASSERT_EQ(alpha.dump(), "resource(1, probe_alpha)");
    // Null separates the two resource functions: the plain one refuses it, the other accepts it
    // and returns its "preset" string. Their misfit reports differ as well, "a resource" against
    // "a resource or null".
    check({
        {"probe_parse_z", {A({I(1)})}, "array(1) [0: int(1)]", ""},
        {"probe_parse_z", {N()}, "null", ""},
        {"probe_parse_a", {M({{"k", S("v")}})}, "array(1) [\"k\": string(1) \"v\"]", ""},
        {"probe_parse_a", {S("x")}, "null", "expects argument 1 to be an array, string given"},
        {"probe_parse_a", {N()}, "null", "expects argument 1 to be an array, null given"},
        {"probe_parse_r", {alpha}, "resource(1, probe_alpha)", ""},
        {"probe_parse_r", {N()}, "null", "expects argument 1 to be a resource, null given"},
        {"probe_parse_r", {I(1)}, "null", "expects argument 1 to be a resource, integer given"},
        {"probe_parse_r_or_null", {N()}, "string(6) \"preset\"", ""},
        {"probe_parse_r_or_null", {alpha}, "resource(1, probe_alpha)", ""},
        {"probe_parse_r_or_null",
         {A({})},
         "null",
         "expects argument 1 to be a resource or null, array given"},
    });
}

TEST_F(Parse, CountsAndOptionalPresets) {
    // Arguments not passed keep their presets: with I(1) alone, s stays "preset", b stays 2 and
    // last stays -7. A converted boolean is 0 or 1, so the 2 shows that b was not written. A fixed
    // count is reported as "exactly", a range as "at least" or "at most".
    check({
        {"probe_parse_ll", {I(1), I(2)}, "array(2) [0: int(1), 1: int(2)]", ""},
        // Arguments taken as they are, then one converted, and the other way round.
        {"probe_parse_ll", {I(1), D(2.0)}, "array(2) [0: int(1), 1: int(2)]", ""},
        {"probe_parse_ll", {S(" 3"), I(4)}, "array(2) [0: int(3), 1: int(4)]", ""},
        {"probe_parse_ll", {I(1)}, "null", "expects exactly 2 arguments, 1 given"},
        {"probe_parse_ll", {}, "null", "expects exactly 2 arguments, 0 given"},
        {"probe_parse_ll", {I(1), I(2), I(3)}, "null", "expects exactly 2 arguments, 3 given"},
        {"probe_parse_ll",
         {I(1), S("x")},
         "null",
         "expects argument 2 to be an integer, string given"},
        {"probe_parse_l", {}, "null", "expects exactly 1 argument, 0 given"},
        {"probe_parse_optional", {}, "null", "expects at least 1 argument, 0 given"},
        {"probe_parse_optional",
         {I(1), S("a"), B(true), I(2), I(3)},
         "null",
         "expects at most 4 arguments, 5 given"},
        {"probe_parse_optional",
         {I(1)},
         "array(4) [\"l\": int(1), \"s\": string(6) \"preset\", \"b\": int(2), \"last\": int(-7)]",
         ""},
        {"probe_parse_optional",
         {I(1), S("x"), B(false)},
         "array(4) [\"l\": int(1), \"s\": string(1) \"x\", \"b\": int(0), \"last\": int(-7)]",
         ""},
        {"probe_parse_optional",
         {I(1), S("x"), B(true), I(9)},
         "array(4) [\"l\": int(1), \"s\": string(1) \"x\", \"b\": int(1), \"last\": int(9)]",
         ""},
        // Read again on every call: only valid readings are kept.
        {"probe_parse_bad_spec", {I(1)}, "null", "invalid type-spec \"lq\""},
        {"probe_parse_bad_spec", {I(1)}, "null", "invalid type-spec \"lq\""},
    });
}

// "l", "s", "r", "a" on a by-reference argument read the caller's variable.
TEST_F(Parse, LettersReadThroughReferences) {
    // Ref stores a pointer to the variable inside these values, so they must outlive the check
    // call. In the last row the report names the kind of the variable, array, rather than the
    // reference.
    Value n = I(8), text = S("ab"), list = A({I(4)}), alpha = call("probe_make_alpha", {I(2)});
    check({
        {"probe_parse_l", {Ref(n)}, "int(8)", ""},
        {"probe_parse_s", {Ref(text)}, "string(2) \"ab\"", ""},
        {"probe_parse_a", {Ref(list)}, "array(1) [0: int(4)]", ""},
        {"probe_parse_r", {Ref(alpha)}, "resource(1, probe_alpha)", ""},
        {"probe_parse_l", {Ref(list)}, "null", "expects argument 1 to be an integer, array given"},
    });
}

// A misfit outside any script position still names the function.
TEST_F(Parse, ReportWithoutPositionStillNamesTheFunction) {
    // Clears the script position, so the expected line starts at "warning:" with no "t.ulx:3: "
    // before it.
    ulex::set_location(nullptr, 0);
    call("probe_parse_l", {N()});
    EXPECT_EQ(log(), "warning: probe_parse_l(): expects argument 1 to be an integer, null given\n");
}

// The readings cache never gives a reading kept under another address, however
// the addresses fall on its slots; the one kept last is always found.
TEST(LetterCache, GivesOnlyTheReadingKeptUnderTheSameAddress) {
    // Only the addresses serve as keys: 200 neighbouring ones, distinct and fixed for the whole
    // test.
    static const char texts[200] = {};
    auto cache = std::make_unique<ulex::LetterCache>();
    // A new cache must miss, rather than take an unused slot for a reading.
    EXPECT_EQ(cache->find(texts), nullptr);
    for (size_t i = 0; i < std::size(texts); ++i) {
        ulex::ParsedLetters parsed;
        // The count marks which address a reading belongs to. It runs from 0 to 199, which fits in
        // eight bits, so no two readings carry the same mark.
        parsed.count = static_cast<uint8_t>(i);
        cache->keep(texts + i, parsed);
        // The newest reading must be found at once, even if keeping it pushed out an older one.
        ASSERT_NE(cache->find(texts + i), nullptr) << i;
        for (size_t j = 0; j <= i; ++j)
            if (const ulex::ParsedLetters *found = cache->find(texts + j)) {
                // An older reading may be gone, so a miss is accepted, but a hit must carry its
                // own mark. After i = 5, looking up address 2 may give nothing or count 2; count 5
                // would mean that two addresses were confused.
                ASSERT_EQ(found->count, j) << "kept under " << j << ", after " << i;
            }
    }
}

} // namespace
} // namespace hosttest
