// Arrays whose keys are 0..n-1 hold only their values until a key breaks that
// shape: every behaviour must be the same on both sides of that change, and
// element addresses must survive it. Also strings grown in place.
#include "host_fixture.hpp"

#include <string>
#include <vector>

namespace hosttest {
namespace {

using ListArrays = Host;

std::string keys_of(const Value &a) {
    std::string keys;
    for (const ulex::ArrayEntry &e : ulex::array_entries(a.v.value.arr))
        keys += e.key.is_int ? std::to_string(e.key.i) + " " : "\"" + std::string(e.key.s) + "\" ";
    return keys;
}

Value list_of(int n) {
    std::vector<Value> elements;
    for (int i = 0; i < n; ++i) elements.push_back(I(i * 10));
    return A(elements);
}

void set(Value &a, const ulex::ArrayKey &key, const Value &v) {
    ulex::value_copy(*ulex::array_lookup_or_insert(a.v, key), v.v);
}

// Each case writes one key into [0, 10, 20] and then appends: the keys, the
// order and the next integer key must be those of an ordered map.
TEST_F(ListArrays, AKeyThatBreaksTheShapeKeepsOrderAndTheNextKey) {
    struct Case {
        ulex::ArrayKey key;
        std::string keys;
        bool list;
    };
    const std::vector<Case> cases = {
        {{true, 1, {}}, "0 1 2 3 ", true},          // an existing key: rewritten in place
        {{true, 3, {}}, "0 1 2 3 4 ", true},        // the next key: still a list
        {{true, 7, {}}, "0 1 2 7 8 ", false},       // past the end: the next key follows it
        {{true, -4, {}}, "0 1 2 -4 3 ", false},     // a negative key
        {{false, 0, "1"}, "0 1 2 \"1\" 3 ", false}, // a string, even one of digits
        {{false, 0, ""}, "0 1 2 \"\" 3 ", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        Value a = list_of(3);
        set(a, c.key, I(99));
        ulex::array_append(a.v, I(5).v);
        EXPECT_EQ(keys_of(a), c.keys);
        EXPECT_EQ(a.v.value.arr->map == nullptr, c.list);
        EXPECT_EQ(ulex::array_find(a.v.value.arr, c.key)->value.lval, 99);
        EXPECT_EQ(ulex::array_find(a.v.value.arr, {true, 0, {}})->value.lval, 0);
        EXPECT_EQ(ulex::array_find(a.v.value.arr, {false, 0, "0"}), nullptr);
        EXPECT_EQ(ulex::array_find(a.v.value.arr, {true, 100, {}}), nullptr);
    }
}

TEST_F(ListArrays, ListsAndMapsCompareByKeysAndValues) {
    Value list = list_of(3);
    Value map = A({});
    set(map, {false, 0, "x"}, I(0));
    Value built = list_of(2);
    set(built, {true, 5, {}}, I(1));
    Value other = list_of(2);
    set(other, {true, 5, {}}, I(1));
    EXPECT_TRUE(ulex::value_equal(built.v, other.v));
    EXPECT_FALSE(ulex::value_equal(list.v, built.v));
    EXPECT_EQ(built.dump(), "array(3) [0: int(0), 1: int(10), 5: int(1)]");
    EXPECT_EQ(list.dump(), "array(3) [0: int(0), 1: int(10), 2: int(20)]");
    EXPECT_FALSE(ulex::value_equal(list.v, map.v));
    EXPECT_EQ(keys_of(map), "\"x\" ");
}

// A copy shares the elements until one side writes; each side may be a list
// or a map, and a write on one never shows on the other.
TEST_F(ListArrays, CopyOnWriteBetweenAListAndAMapCopy) {
    Value inner = A({I(1)});
    Value list = A({I(0), inner});
    Value copy = list;
    ASSERT_EQ(copy.v.value.arr, list.v.value.arr);
    set(copy, {false, 0, "k"}, I(2));   // the copy takes a key table
    ulex::array_append(list.v, I(3).v); // the original stays a list
    EXPECT_EQ(list.dump(), "array(3) [0: int(0), 1: array(1) [0: int(1)], 2: int(3)]");
    EXPECT_EQ(copy.dump(), "array(3) [0: int(0), 1: array(1) [0: int(1)], \"k\": int(2)]");
    EXPECT_EQ(list.v.value.arr->map, nullptr);
    EXPECT_NE(copy.v.value.arr->map, nullptr);

    Value back = copy; // a map copied, then written as a list would be
    ulex::array_append(back.v, I(4).v);
    EXPECT_EQ(keys_of(back), "0 1 \"k\" 2 ");
    EXPECT_EQ(keys_of(copy), "0 1 \"k\" ");
    EXPECT_EQ(inner.dump(), "array(1) [0: int(1)]");
}

// By-reference arguments hold element addresses while other elements are
// added: neither growth nor taking a key table may move an element.
TEST_F(ListArrays, ElementsStayPutAcrossGrowthAndTheKeyTable) {
    Value a = list_of(3);
    std::vector<ulex_value *> held;
    for (int i = 0; i < 3; ++i) held.push_back(ulex::array_lookup_or_insert(a.v, {true, i, {}}));
    for (int i = 3; i < 1000; ++i) ulex::array_append(a.v, I(i * 10).v);
    ulex_value *past = ulex::array_lookup_or_insert(a.v, {true, 5000, {}});
    ulex_set_long(past, -1);
    for (int i = 0; i < 1000; ++i) set(a, {false, 0, "k" + std::to_string(i)}, I(i));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ulex::array_find(a.v.value.arr, {true, i, {}}), held[i]);
        EXPECT_EQ(held[i]->value.lval, i * 10);
    }
    EXPECT_EQ(ulex::array_find(a.v.value.arr, {true, 5000, {}}), past);
    EXPECT_EQ(ulex::array_count(a.v.value.arr), 2001u);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(ulex::array_find(a.v.value.arr, {true, i, {}})->value.lval, i * 10) << i;
        ASSERT_EQ(ulex::array_find(a.v.value.arr, {false, 0, "k" + std::to_string(i)})->value.lval,
                  i)
            << i;
    }
}

// The entries range makes a list's keys as it goes and covers the elements the
// array had when it was made.
TEST_F(ListArrays, EntriesOfAListAndOfAMap) {
    Value a = list_of(40);
    ulex::ArrayEntries entries = ulex::array_entries(a.v.value.arr);
    ASSERT_EQ(entries.size(), 40u);
    int64_t i = 0;
    for (const ulex::ArrayEntry &e : entries) {
        ASSERT_TRUE(e.key.is_int);
        ASSERT_EQ(e.key.i, i);
        ASSERT_EQ(e.value->value.lval, i * 10);
        ++i;
    }
    ulex::array_append(a.v, I(1).v);
    EXPECT_EQ(ulex::array_entries(a.v.value.arr).size(), 41u);
    set(a, {false, 0, "name"}, S("x"));
    ulex::ArrayEntry last = ulex::array_entries(a.v.value.arr)[41];
    EXPECT_FALSE(last.key.is_int);
    EXPECT_EQ(last.key.s, "name");
    EXPECT_EQ(ulex::array_entries(a.v.value.arr)[40].key.i, 40);
    std::vector<ulex::ArrayEntry> copied = ulex::array_entries(a.v.value.arr);
    ASSERT_EQ(copied.size(), 42u);
    EXPECT_EQ(copied[41].key.s, "name");
    EXPECT_EQ(copied[3].value, ulex::array_find(a.v.value.arr, {true, 3, {}}));
}

TEST_F(ListArrays, AModulesSizeHintIsOnlyAHint) {
    for (uint32_t hint : {0u, 3u, 1000u, 0xFFFFFFFFu}) {
        Value a;
        ASSERT_EQ(moru_new_array(&a.v, hint), 0);
        for (int i = 0; i < 10; ++i) ASSERT_EQ(moru_array_add_long(&a.v, nullptr, 0, i), 0);
        ASSERT_EQ(moru_array_add_long(&a.v, "k", 1, 10), 0);
        EXPECT_EQ(ulex::array_count(a.v.value.arr), 11u) << hint;
        EXPECT_EQ(moru_hash_str_find(a.v.value.arr, "k", 1)->value.lval, 10) << hint;
        EXPECT_EQ(ulex::array_find(a.v.value.arr, {true, 9, {}})->value.lval, 9) << hint;
    }
}

TEST_F(ListArrays, ReleasingNestedListsAndMapsFreesEverything) {
    Value chain = A({});
    for (int i = 0; i < 100000; ++i) {
        Value next = A({chain, S("element")});
        if (i % 2 == 1) set(next, {false, 0, "odd"}, I(i));
        chain = next;
    }
    EXPECT_EQ(ulex::array_count(chain.v.value.arr), 3u);
}

TEST_F(ListArrays, AStringHeldOnceGrowsInPlaceAndASharedOneIsLeftAlone) {
    Value s = S("ab");
    Value shared = S("cd");
    Value sharer = shared;
    ulex::string_append(s.v, "c");
    for (int i = 0; i < 1000; ++i) ulex::string_append(s.v, "xy");
    EXPECT_EQ(ulex::value_string(s.v).size(), 2003u);
    EXPECT_EQ(ulex::value_string(s.v).substr(0, 5), "abcxy");
    // Its own bytes, which the growth may move.
    ulex::string_append(s.v, ulex::value_string(s.v));
    EXPECT_EQ(ulex::value_string(s.v).size(), 4006u);
    EXPECT_EQ(ulex::value_string(s.v).substr(2003, 5), "abcxy");
    EXPECT_EQ(s.v.value.str->val[4006], '\0');
    ulex::value_separate(shared.v);
    ulex::string_append(shared.v, "e");
    EXPECT_EQ(shared.dump(), "string(3) \"cde\"");
    EXPECT_EQ(sharer.dump(), "string(2) \"cd\"");
}

// Arrays released and made again (small ones are kept for reuse) start
// empty: no element, key or next integer key of the arrays before them.
TEST_F(ListArrays, ANewArrayKeepsNothingOfOnesReleasedBeforeIt) {
    for (int round = 0; round < 3; ++round) {
        std::vector<Value> released;
        released.push_back(list_of(9));
        released.push_back(M({{"a", I(1)}, {"b", S("two")}}));
        Value keyed = list_of(2);
        set(keyed, {true, 40, {}}, I(4));
        released.push_back(std::move(keyed));
        released.clear();
        for (int i = 0; i < 3; ++i) {
            Value fresh = A({});
            EXPECT_EQ(ulex::array_count(fresh.v.value.arr), 0u);
            EXPECT_EQ(ulex::array_find(fresh.v.value.arr, {false, 0, "a"}), nullptr);
            EXPECT_EQ(ulex::array_find(fresh.v.value.arr, {true, 0, {}}), nullptr);
            ulex::array_append(fresh.v, I(7).v);
            ulex::array_append(fresh.v, S("x").v);
            EXPECT_EQ(keys_of(fresh), "0 1 ");
            EXPECT_EQ(fresh.dump(), "array(2) [0: int(7), 1: string(1) \"x\"]");
        }
    }
}

} // namespace
} // namespace hosttest
