// String keys: found by their bytes alone, whatever their length and wherever
// two keys differ, and found again after other keys were looked up, inserted
// or taken out (a lookup tries the position the last one found first).
#include "host_fixture.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace hosttest {
namespace {

using StringKeys = Host;

ulex::ArrayKey K(int64_t i) { return {true, i, {}}; }
ulex::ArrayKey K(std::string_view s) { return {false, 0, s}; }

int64_t int_at(const Value &a, const ulex::ArrayKey &key) {
    const ulex_value *v = ulex::array_find(a.v.value.arr, key);
    return v == nullptr ? -1 : v->value.lval;
}

// Keys of every length from 0 to 40, and beside each one the same with a
// single byte changed, at each of its positions in turn: each key finds its
// own value, and a key never inserted finds nothing. A lookup tries the
// position the one before it found first: each changed key is also looked up
// just after its unchanged one, so the two are compared byte by byte.
TEST_F(StringKeys, EachKeyFindsItsOwnValueAtEveryLengthAndEveryDifference) {
    std::vector<std::string> keys, bases;
    for (size_t n = 0; n <= 40; ++n) {
        std::string base(n, 'a');
        for (size_t i = 0; i < n; ++i) base[i] = static_cast<char>('a' + i % 26);
        keys.push_back(base);
        bases.push_back(base);
        for (size_t at = 0; at < n; ++at) {
            std::string changed = base;
            changed[at] = '#';
            keys.push_back(changed);
        }
    }
    Value a = A({});
    std::vector<std::string> distinct;
    for (const std::string &k : keys) {
        if (ulex::array_find(a.v.value.arr, K(k)) != nullptr) continue;
        auto number = static_cast<int64_t>(distinct.size());
        ulex::value_copy(*ulex::array_lookup_or_insert(a.v, K(k)), I(number).v);
        distinct.push_back(k);
    }
    // A key taken for another one would have been skipped above.
    ASSERT_EQ(distinct.size(), std::set<std::string>(keys.begin(), keys.end()).size());
    ASSERT_EQ(ulex::array_count(a.v.value.arr), distinct.size());
    for (size_t i = 0; i < distinct.size(); ++i) {
        EXPECT_EQ(int_at(a, K(distinct[i])), static_cast<int64_t>(i)) << distinct[i];
        // The same key again, from another buffer: found by its bytes.
        std::string copy = distinct[i];
        EXPECT_EQ(int_at(a, K(copy)), static_cast<int64_t>(i)) << distinct[i];
        const std::string &base = bases[distinct[i].size()];
        auto base_number = std::find(distinct.begin(), distinct.end(), base) - distinct.begin();
        EXPECT_EQ(int_at(a, K(base)), base_number) << distinct[i];
        EXPECT_EQ(int_at(a, K(distinct[i])), static_cast<int64_t>(i)) << distinct[i];
    }
    for (const std::string &k : distinct) {
        EXPECT_EQ(int_at(a, K(k + "!")), -1) << k;
    }
    EXPECT_EQ(int_at(a, K(0)), -1); // "" is a string key, not 0
}

// A key looked up, then others taken out before it (its position moves),
// is still found, and a key taken out is not found though it was the last
// one looked up.
TEST_F(StringKeys, KeysAreFoundAfterRemovalsMoveTheirPositions) {
    Value a = A({});
    const std::vector<std::string> names = {"alpha", "beta", "gamma", "delta", "epsilon", "5"};
    for (size_t i = 0; i < names.size(); ++i)
        ulex::value_copy(*ulex::array_lookup_or_insert(a.v, K(names[i])),
                         I(static_cast<int64_t>(i)).v);
    EXPECT_EQ(int_at(a, K("delta")), 3);
    ulex_value out;
    ASSERT_TRUE(ulex::array_remove(a.v, K("alpha"), out));
    ulex::value_release(out);
    EXPECT_EQ(int_at(a, K("delta")), 3);
    EXPECT_EQ(int_at(a, K("epsilon")), 4);
    ASSERT_TRUE(ulex::array_remove(a.v, K("epsilon"), out));
    ulex::value_release(out);
    EXPECT_EQ(int_at(a, K("epsilon")), -1);
    EXPECT_EQ(int_at(a, K("5")), 5);
    EXPECT_EQ(int_at(a, K(5)), -1); // the string "5" is not the integer 5
    ulex::value_copy(*ulex::array_lookup_or_insert(a.v, K(5)), I(50).v);
    EXPECT_EQ(int_at(a, K(5)), 50);
    EXPECT_EQ(int_at(a, K("5")), 5);
    EXPECT_EQ(ulex::array_count(a.v.value.arr), 5u);
    // A copy finds the same keys, and its lookups leave the original's alone.
    Value b;
    b.v.value.arr = ulex::array_duplicate(a.v.value.arr);
    b.v.type_info = ULEX_TAG_ARRAY;
    EXPECT_EQ(int_at(b, K("gamma")), 2);
    EXPECT_EQ(int_at(a, K("beta")), 1);
    EXPECT_EQ(int_at(b, K("beta")), 1);
    EXPECT_EQ(int_at(a, K("gamma")), 2);
}

} // namespace
} // namespace hosttest
