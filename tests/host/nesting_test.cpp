// Arrays nested far deeper than the stack takes one call per level, and arrays
// shared many times over: release, equality and dump must still give their
// defined result. The sanitizer build checks that release frees everything.
#include "host_fixture.hpp"

#include "array.hpp"

#include <string>
#include <tuple>

namespace hosttest {
namespace {

using Nesting = Host;

constexpr int kDeep = 200000;

// `bottom` inside `depth` arrays of one element each, none of them shared.
Value chain(int depth, Value bottom) {
    for (int i = 0; i < depth; ++i) bottom = A({bottom});
    return bottom;
}

// `levels` times `a = [a, a]` from `bottom`: 2^levels paths to the bottom.
Value doubling(int levels, Value bottom) {
    for (int i = 0; i < levels; ++i) bottom = A({bottom, bottom});
    return bottom;
}

std::string repeated(const std::string &text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

TEST_F(Nesting, ReleaseFreesEveryLevelAndOnlyWhatWasUnshared) {
    const DtorCounts before = dtor_counts();
    Value shared = A({call("probe_make_beta", {I(0)})});
    {
        // Every level also holds `shared`, whose count the release must bring back down.
        Value deep = A({call("probe_make_alpha", {I(0)})});
        for (int i = 0; i < kDeep; ++i) deep = A({deep, shared});
        EXPECT_EQ(shared.v.value.arr->refcount, kDeep + 1u);
    }
    EXPECT_EQ(dtor_counts(), (DtorCounts{before.alpha + 1, before.beta}))
        << "the bottom's resource goes with the chain, the shared one stays";
    EXPECT_EQ(shared.v.value.arr->refcount, 1u);
    EXPECT_EQ(shared.dump(), "array(1) [0: resource(1, probe_beta)]");
    shared = Value();
    EXPECT_EQ(dtor_counts(), (DtorCounts{before.alpha + 1, before.beta + 1}));
}

TEST_F(Nesting, WritingADeepSharedArrayCopiesOnlyItsTop) {
    Value deep = chain(kDeep, A({}));
    Value sharer = deep;
    ulex_value *top = ulex::array_lookup_or_insert(deep.v, {true, 0, {}});
    ulex::value_release(*top);
    ulex::value_copy(*top, I(1).v);
    EXPECT_EQ(deep.dump(), "array(1) [0: int(1)]");
    EXPECT_TRUE(ulex::value_equal(sharer.v, chain(kDeep, A({})).v));
}

TEST_F(Nesting, EqualityAtAnyDepth) {
    const Value deep = chain(kDeep, A({I(1)}));
    const std::vector<std::tuple<const char *, Value, bool>> cases = {
        {"equal", chain(kDeep, A({I(1)})), true},
        {"element differs", chain(kDeep, A({I(2)})), false},
        {"key differs", chain(kDeep, M({{"0", I(1)}})), false},
        {"kind differs", chain(kDeep, I(1)), false},
        {"depth differs", chain(kDeep + 1, A({I(1)})), false},
    };
    for (const auto &[name, other, equal] : cases) {
        EXPECT_EQ(ulex::value_equal(deep.v, other.v), equal) << name;
        EXPECT_EQ(ulex::value_equal(other.v, deep.v), equal) << name;
    }
}

// 2^64 paths each: walking them one by one would never end.
TEST_F(Nesting, EqualityOfArraysSharedManyTimesOver) {
    Value left = doubling(64, A({}));
    EXPECT_TRUE(ulex::value_equal(left.v, doubling(64, A({})).v));
    EXPECT_FALSE(ulex::value_equal(left.v, doubling(64, A({I(1)})).v));
    // Unequal in the second half only: every pair taken up must still be compared.
    Value half = A({doubling(63, A({})), doubling(63, A({I(1)}))});
    EXPECT_FALSE(ulex::value_equal(left.v, half.v));
    Value shared_half = doubling(63, A({}));
    EXPECT_TRUE(ulex::value_equal(left.v, A({shared_half, doubling(63, A({}))}).v));
}

TEST_F(Nesting, DumpShowsSixtyFourLevelsThenAbridges) {
    const std::string open = "array(1) [0: ";
    const std::vector<std::tuple<const char *, Value, std::string>> cases = {
        {"64 levels", chain(63, A({I(7)})),
         repeated(open, 63) + "array(1) [0: int(7)]" + repeated("]", 63)},
        {"65 levels", chain(64, A({I(7)})),
         repeated(open, 64) + "array(1) [...]" + repeated("]", 64)},
        {"an empty 65th level", chain(64, A({})),
         repeated(open, 64) + "array(0) []" + repeated("]", 64)},
        {"deep", chain(kDeep, A({})), repeated(open, 64) + "array(1) [...]" + repeated("]", 64)},
        {"deep under keys", M({{"k", chain(kDeep, A({}))}}),
         "array(1) [\"k\": " + repeated(open, 63) + "array(1) [...]" + repeated("]", 64)},
    };
    for (const auto &[name, value, dump] : cases) {
        EXPECT_EQ(value.dump(), dump) << name;
        EXPECT_EQ(ulex::value_text(value.v), dump) << name;
    }
}

// Unfolded in full, 2^40 elements: the dump stops showing arrays past its size bound.
TEST_F(Nesting, DumpOfArraysSharedManyTimesOverStaysBounded) {
    std::string dump = doubling(40, A({I(1)})).dump();
    EXPECT_TRUE(dump.starts_with(repeated("array(2) [0: ", 40) + "array(1) [0: int(1)]"))
        << dump.substr(0, 600);
    EXPECT_NE(dump.find("array(2) [...]"), std::string::npos);
    EXPECT_LT(dump.size(), size_t{17} << 20);
    EXPECT_EQ(dump.back(), ']');
}

} // namespace
} // namespace hosttest
