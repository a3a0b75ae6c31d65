// Values and arrays as the interpreter and modules see them: the integer
// conversion, printing, strict equality, truthiness, and ordered, shared arrays.
#include "host_fixture.hpp"

#include <cmath>
#include <limits>
#include <tuple>

namespace hosttest {
namespace {

using Values = Host;

// Each case is converted twice, once by the engine's own function and once through a module
// function that returns the result, so both routes must agree on every value.
TEST_F(Values, IntegerConversion) {
    // The order of these two calls matters: a resource converts to its number, and numbering
    // starts at 1, so the last two table rows expect 1 for alpha and 2 for beta. The 0 passed to
    // each plays no part in that.
    Value alpha = call("probe_make_alpha", {I(0)});
    Value beta = call("probe_make_beta", {I(0)});
    const int64_t max = std::numeric_limits<int64_t>::max();
    const int64_t min = std::numeric_limits<int64_t>::min();
    // Doubles are cut toward zero (-2.9 gives -2), and NaN, infinity or a value out of range gives
    // 0. The bounds are not symmetrical: 2^63 is one past the largest integer and gives 0, while
    // -2^63 is the smallest integer and converts exactly. Strings behave differently: leading
    // blanks and a sign are accepted, reading stops at the first character that is not a digit,
    // and too many digits stop at max or min instead of giving 0. An array gives 0 when empty and
    // 1 otherwise, whatever it holds.
    const std::vector<std::pair<Value, int64_t>> cases = {
        {N(), 0},
        {B(false), 0},
        {B(true), 1},
        {I(-5), -5},
        {D(2.9), 2},
        {D(-2.9), -2},
        {D(NAN), 0},
        {D(INFINITY), 0},
        {D(1e19), 0},
        {D(9223372036854775808.0), 0},
        {D(-9223372036854775808.0), min},
        {S("12abc"), 12},
        {S("  -3x"), -3},
        {S("abc"), 0},
        {S(""), 0},
        {S("99999999999999999999"), max},
        {S("-99999999999999999999"), min},
        {A({}), 0},
        {A({I(0)}), 1},
        {alpha, 1},
        {beta, 2},
    };
    for (const auto &[value, expected] : cases) {
        SCOPED_TRACE(value.dump());
        EXPECT_EQ(ulex::value_to_integer(value.v), expected);
        Value converted = call("probe_to_integer", {value});
        EXPECT_EQ(converted.dump(), "int(" + std::to_string(expected) + ")");
    }
}

// Copying text into sharer only takes a share of the one string, so the conversion must replace
// the value in text and leave the payload as it was, or sharer would change too.
TEST_F(Values, ConversionInPlaceLeavesOtherHoldersAlone) {
    Value text = S("42 apples"), sharer = text;
    moru_convert_to_integer(&text.v);
    EXPECT_EQ(text.dump(), "int(42)");
    EXPECT_EQ(sharer.dump(), "string(9) \"42 apples\"");
}

// The dump names the type and quotes strings, while the text of a scalar is bare. For arrays and
// resources the two forms are the same, so strings nested in an array stay quoted even in its
// text.
TEST_F(Values, DumpAndText) {
    Value alpha = call("probe_make_alpha", {I(0)});
    // A whole double keeps its ".0", which tells 3.0 from the integer 3 even in the bare text, and
    // 0.1 prints in its short form, without a tail of rounding digits.
    const std::vector<std::tuple<Value, std::string, std::string>> cases = {
        {I(3), "int(3)", "3"},
        {D(1.5), "double(1.5)", "1.5"},
        {D(3.0), "double(3.0)", "3.0"},
        {D(0.1), "double(0.1)", "0.1"},
        {D(1e20), "double(1e+20)", "1e+20"},
        {D(-INFINITY), "double(-inf)", "-inf"},
        {S("ab"), "string(2) \"ab\"", "ab"},
        {B(true), "bool(true)", "true"},
        {B(false), "bool(false)", "false"},
        {N(), "null", "null"},
        {M({{"id", I(1)}, {"in", A({S("x")})}}),
         "array(2) [\"id\": int(1), \"in\": array(1) [0: string(1) \"x\"]]",
         "array(2) [\"id\": int(1), \"in\": array(1) [0: string(1) \"x\"]]"},
        {alpha, "resource(1, probe_alpha)", "resource(1, probe_alpha)"},
    };
    for (const auto &[value, dump, text] : cases) {
        EXPECT_EQ(value.dump(), dump);
        EXPECT_EQ(ulex::value_text(value.v), text);
    }
}

TEST_F(Values, StrictEqualityAndTruthiness) {
    // Equality never converts between types, so 1 and 1.0 differ although they are the same
    // number.
    EXPECT_FALSE(ulex::value_equal(I(1).v, D(1.0).v));
    EXPECT_FALSE(ulex::value_equal(S("1").v, I(1).v));
    EXPECT_FALSE(ulex::value_equal(B(false).v, N().v));
    // The explicit length 3 keeps the zero byte and the "b" after it. A comparison that stopped at
    // the zero byte would also find this string equal to "a", which the next line rules out.
    EXPECT_TRUE(ulex::value_equal(S(std::string("a\0b", 3)).v, S(std::string("a\0b", 3)).v));
    EXPECT_FALSE(ulex::value_equal(S(std::string("a\0b", 3)).v, S("a").v));
    EXPECT_TRUE(ulex::value_equal(A({I(1), S("x")}).v, A({I(1), S("x")}).v));
    EXPECT_FALSE(ulex::value_equal(A({I(1), I(2)}).v, A({I(2), I(1)}).v));
    EXPECT_FALSE(ulex::value_equal(A({I(1)}).v, M({{"0", I(1)}}).v)) << "key 0 is not key \"0\"";
    // The strict rule reaches into elements: the keys match here, but int 1 and double 1.0 do not.
    EXPECT_FALSE(ulex::value_equal(A({I(1)}).v, A({D(1.0)}).v));

    for (const Value &v : {B(false), N(), I(0), D(0.0), S(""), A({})})
        EXPECT_FALSE(ulex::value_truthy(v.v)) << v.dump();
    // A string is true unless it is empty, so "0" counts as true, and an array is true as soon as
    // it has an element, even a 0.
    for (const Value &v :
         {B(true), I(-1), D(0.5), S("0"), A({I(0)}), call("probe_make_alpha", {I(0)})})
        EXPECT_TRUE(ulex::value_truthy(v.v)) << v.dump();
}

TEST_F(Values, ArraysKeepInsertionOrderAndAppendAfterTheLargestKey) {
    Value a = A({});
    // A key is written as {is_int, integer, string}. The lookup returns the element's slot, adding
    // it if needed, and value_copy then fills that slot.
    ulex::value_copy(*ulex::array_lookup_or_insert(a.v, {true, 5, {}}), I(50).v);
    ulex::value_copy(*ulex::array_lookup_or_insert(a.v, {false, 0, "x"}), I(1).v);
    ulex::value_copy(*ulex::array_lookup_or_insert(a.v, {true, -3, {}}), I(2).v);
    ulex::array_append(a.v, S("next").v);
    ulex_value *existing = ulex::array_lookup_or_insert(a.v, {false, 0, "x"});
    EXPECT_EQ(existing->value.lval, 1) << "an existing key keeps its element";
    // The slot of a new key that nobody writes to stays null, as the dump below shows.
    ulex::array_lookup_or_insert(a.v, {false, 0, "new"});
    // Entries keep the order they were added in, not key order. The append took key 6, one past
    // the largest integer key 5, although -3 was the latest integer key added.
    EXPECT_EQ(a.dump(), "array(5) [5: int(50), \"x\": int(1), -3: int(2), 6: string(4) \"next\", "
                        "\"new\": null]");
    std::string keys;
    for (const ulex::ArrayEntry &e : ulex::array_entries(a.v.value.arr))
        keys += e.key.is_int ? std::to_string(e.key.i) + " " : std::string(e.key.s) + " ";
    EXPECT_EQ(keys, "5 x -3 6 new ");

    // With only negative integer keys the next append starts at 0: after -9 comes 0, not -8.
    Value negative = A({});
    ulex::array_lookup_or_insert(negative.v, {true, -9, {}});
    ulex::array_append(negative.v, I(1).v);
    EXPECT_EQ(negative.dump(), "array(2) [-9: null, 0: int(1)]");
}

TEST_F(Values, ArrayAppendPastTheLargestKeyIsRefused) {
    Value a = A({});
    // With the largest integer already used as a key there is no next one, so the append must warn
    // and leave the count at 1 rather than wrap round to a negative key.
    ulex::array_lookup_or_insert(a.v, {true, std::numeric_limits<int64_t>::max(), {}});
    ulex::array_append(a.v, I(1).v);
    EXPECT_EQ(ulex::array_count(a.v.value.arr), 1u);
    EXPECT_EQ(log(), "t.ulx:3: warning: cannot append: the next integer key is out of range\n");
}

// There is sharing on two levels: outer and sharer hold the same outer array, and its element is
// also held by inner. Separating only the outer level would let the append show through in sharer
// and inner.
TEST_F(Values, WritingASharedArrayCopiesItFirst) {
    Value inner = A({I(1)});
    Value outer = M({{"in", inner}});
    Value sharer = outer;
    // The slot is taken after sharer was made, so it must belong to outer's own copy of the array.
    ulex_value *slot = ulex::array_lookup_or_insert(outer.v, {false, 0, "in"});
    ulex::array_append(*slot, I(2).v);
    EXPECT_EQ(outer.dump(), "array(1) [\"in\": array(2) [0: int(1), 1: int(2)]]");
    EXPECT_EQ(sharer.dump(), "array(1) [\"in\": array(1) [0: int(1)]]");
    EXPECT_EQ(inner.dump(), "array(1) [0: int(1)]");
}

// Element slots are handed out for by-reference arguments: they must survive
// the array growing, and every key must stay findable as the index grows.
TEST_F(Values, ElementsStayPutAndFindableAsTheArrayGrows) {
    Value a = A({});
    ulex_value *first = ulex::array_lookup_or_insert(a.v, {false, 0, "first"});
    ulex_set_long(first, 7);
    // The only key so far is a string, so the appended elements get keys 0 to 4999 and each value
    // equals its key.
    for (int i = 0; i < 5000; ++i) ulex::array_append(a.v, I(i).v);
    for (int i = 0; i < 5000; ++i)
        ulex::value_copy(*ulex::array_lookup_or_insert(a.v, {false, 0, "k" + std::to_string(i)}),
                         I(-i).v);
    // The address is compared, not just the value: a pointer taken before 10000 insertions must
    // still name the live element.
    EXPECT_EQ(ulex::array_find(a.v.value.arr, {false, 0, "first"}), first);
    EXPECT_EQ(first->value.lval, 7);
    // One "first", 5000 integer keys and 5000 "k" keys make 10001.
    ASSERT_EQ(ulex::array_count(a.v.value.arr), 10001u);
    for (int i = 0; i < 5000; ++i) {
        const ulex_value *n = ulex::array_find(a.v.value.arr, {true, i, {}});
        const ulex_value *k = ulex::array_find(a.v.value.arr, {false, 0, "k" + std::to_string(i)});
        // This has to stop the test on a missing key, because the next two lines read through both
        // pointers.
        ASSERT_TRUE(n && k) << i;
        ASSERT_EQ(n->value.lval, i);
        ASSERT_EQ(k->value.lval, -i);
    }
    // One past the last key of each kind must miss, which shows that lookups in the grown index do
    // not match keys that were never added.
    EXPECT_EQ(ulex::array_find(a.v.value.arr, {false, 0, "k5000"}), nullptr);
    EXPECT_EQ(ulex::array_find(a.v.value.arr, {true, 5000, {}}), nullptr);
}

TEST_F(Values, ModuleArrayOperations) {
    Value built = call("probe_array_build", {I(3)});
    EXPECT_EQ(built.dump(), "array(3) [\"k0\": int(0), \"k1\": int(1), \"k2\": int(2)]");
    EXPECT_EQ(call("probe_array_get", {built, S("k1")}).dump(), "int(1)");
    // A missing key reads as null and is not an error.
    EXPECT_EQ(call("probe_array_get", {built, S("k9")}).dump(), "null");
    EXPECT_EQ(call("probe_array_get", {A({I(5)}), S("0")}).dump(), "null")
        << "a string key does not find an integer key";
}

} // namespace
} // namespace hosttest
