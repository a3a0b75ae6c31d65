// Taking elements out of arrays, on both forms: a list (keys 0..n-1, values
// only) and an array with a key table. A removal keeps the rest in order,
// never moves another element's value (by-reference arguments hold element
// addresses), and leaves nothing of the removed element to iteration, count,
// equality, dump or a copy.
#include "host_fixture.hpp"

#include <string>
#include <vector>

namespace hosttest {
namespace {

using ArrayRemoval = Host;

ulex::ArrayKey K(int64_t i) { return {true, i, {}}; }
ulex::ArrayKey K(std::string_view s) { return {false, 0, s}; }

// "key=value " for each element, in iteration order.
std::string entries_of(const Value &a) {
    std::string out;
    for (const ulex::ArrayEntry &e : ulex::array_entries(a.v.value.arr)) {
        out += e.key.is_int ? std::to_string(e.key.i) : "\"" + std::string(e.key.s) + "\"";
        out += "=" + ulex::value_text(*e.value) + " ";
    }
    return out;
}

// The list 0=a 1=b 2=c 3=d 4=e, or the same with "s"=f after it (a key table).
Value start(bool keyed) {
    Value a = A({S("a"), S("b"), S("c"), S("d"), S("e")});
    if (keyed) ulex::value_copy(*ulex::array_lookup_or_insert(a.v, K("s")), S("f").v);
    return a;
}

struct Step {
    bool pop;
    ulex::ArrayKey key; // for a remove
    const char *taken;  // the value given back, or null when none
};
Step pop(const char *taken) { return {true, {}, taken}; }
Step remove(ulex::ArrayKey key, const char *taken) { return {false, key, taken}; }

// Each case takes its steps, then appends "z": the entries afterwards show
// the order kept and the key the append took.
TEST_F(ArrayRemoval, RemoveAndPopKeepOrderAndTheNextKeyOnBothForms) {
    struct Case {
        bool keyed;
        std::vector<Step> steps;
        std::string after; // with "z" appended
        bool list;         // still without a key table
    };
    const std::vector<Case> cases = {
        {false, {pop("e")}, "0=a 1=b 2=c 3=d 4=z ", true},
        {false, {pop("e"), pop("d")}, "0=a 1=b 2=c 3=z ", true},
        {false, {remove(K(4), "e")}, "0=a 1=b 2=c 3=d 5=z ", false}, // remove keeps the key used
        {false, {remove(K(0), "a")}, "1=b 2=c 3=d 4=e 5=z ", false},
        {false, {remove(K(2), "c")}, "0=a 1=b 3=d 4=e 5=z ", false},
        {false, {remove(K(2), "c"), pop("e")}, "0=a 1=b 3=d 4=z ", false},
        // the largest key held, though below the one the append would take
        {false, {remove(K(4), "e"), pop("d")}, "0=a 1=b 2=c 3=z ", false},
        {false,
         {remove(K(9), nullptr), remove(K(-1), nullptr), remove(K("0"), nullptr)},
         "0=a 1=b 2=c 3=d 4=e 5=z ",
         true},
        {true, {pop("f")}, "0=a 1=b 2=c 3=d 4=e 5=z ", false}, // a string key gives none back
        {true, {pop("f"), pop("e")}, "0=a 1=b 2=c 3=d 4=z ", false},
        {true, {remove(K("s"), "f")}, "0=a 1=b 2=c 3=d 4=e 5=z ", false},
        {true, {remove(K(2), "c")}, "0=a 1=b 3=d 4=e \"s\"=f 5=z ", false},
        {true, {remove(K(0), "a"), remove(K(4), "e"), pop("f")}, "1=b 2=c 3=d 5=z ", false},
        {true, {remove(K(1), "b"), remove(K(1), nullptr)}, "0=a 2=c 3=d 4=e \"s\"=f 5=z ", false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i));
        Value a = start(c.keyed);
        size_t count = ulex::array_count(a.v.value.arr);
        for (const Step &step : c.steps) {
            ulex_value out;
            bool taken =
                step.pop ? ulex::array_pop(a.v, out) : ulex::array_remove(a.v, step.key, out);
            ASSERT_EQ(taken, step.taken != nullptr);
            if (!taken) continue;
            EXPECT_EQ(Value::adopt(out).dump(), S(step.taken).dump());
            --count;
            if (!step.pop) {
                EXPECT_EQ(ulex::array_find(a.v.value.arr, step.key), nullptr);
            }
        }
        EXPECT_EQ(ulex::array_count(a.v.value.arr), count);
        EXPECT_EQ(ulex::array_entries(a.v.value.arr).size(), count);
        ulex::array_append(a.v, S("z").v);
        EXPECT_EQ(entries_of(a), c.after);
        EXPECT_EQ(a.v.value.arr->map == nullptr, c.list);
    }
}

TEST_F(ArrayRemoval, PopOfAnEmptyArrayGivesNothing) {
    for (bool keyed : {false, true}) {
        Value a = start(keyed);
        ulex_value out;
        while (ulex::array_pop(a.v, out)) ulex::value_release(out);
        EXPECT_EQ(ulex::array_count(a.v.value.arr), 0u);
        EXPECT_FALSE(ulex::array_pop(a.v, out));
        EXPECT_FALSE(ulex::array_remove(a.v, K(0), out));
        EXPECT_EQ(a.dump(), "array(0) []");
        ulex::array_append(a.v, S("z").v);
        EXPECT_EQ(entries_of(a), "0=z ") << keyed;
    }
}

// Dump, equality and a copy see only the elements left; an array whose
// removed slots wait for reuse equals one built with the same entries.
TEST_F(ArrayRemoval, DumpEqualityAndCopiesSkipRemovedElements) {
    for (bool keyed : {false, true}) {
        SCOPED_TRACE(keyed);
        Value a = start(keyed);
        ulex_value out;
        ASSERT_TRUE(ulex::array_remove(a.v, K(1), out));
        ulex::value_release(out);
        ASSERT_TRUE(ulex::array_remove(a.v, K(3), out));
        ulex::value_release(out);
        Value built = A({});
        for (auto [k, v] : std::vector<std::pair<int, const char *>>{{0, "a"}, {2, "c"}, {4, "e"}})
            ulex::value_copy(*ulex::array_lookup_or_insert(built.v, K(k)), S(v).v);
        if (keyed) ulex::value_copy(*ulex::array_lookup_or_insert(built.v, K("s")), S("f").v);
        EXPECT_TRUE(ulex::value_equal(a.v, built.v));
        EXPECT_EQ(a.dump(), built.dump());
        EXPECT_EQ(a.dump().substr(0, 9), keyed ? "array(4) " : "array(3) ");

        Value copy = a;
        ulex::array_append(copy.v, S("z").v); // separates: the copy lays its values out anew
        EXPECT_EQ(entries_of(copy), entries_of(a) + "5=z ");
        EXPECT_TRUE(ulex::value_equal(a.v, built.v));
        ASSERT_TRUE(ulex::array_remove(copy.v, K(2), out));
        ulex::value_release(out);
        EXPECT_EQ(ulex::array_count(copy.v.value.arr), ulex::array_count(a.v.value.arr));
        EXPECT_EQ(ulex::array_find(copy.v.value.arr, K(2)), nullptr);
        EXPECT_NE(ulex::array_find(a.v.value.arr, K(2)), nullptr);
    }
}

// Removing from or popping a shared array leaves the other holder whole.
TEST_F(ArrayRemoval, ASharedArrayIsSeparatedBeforeATakeOut) {
    for (bool keyed : {false, true}) {
        for (bool by_pop : {false, true}) {
            SCOPED_TRACE(std::to_string(keyed) + " " + std::to_string(by_pop));
            Value a = start(keyed);
            Value other = a;
            std::string whole = other.dump();
            ulex_value out;
            ASSERT_TRUE(by_pop ? ulex::array_pop(a.v, out) : ulex::array_remove(a.v, K(0), out));
            ulex::value_release(out);
            EXPECT_NE(a.v.value.arr, other.v.value.arr);
            EXPECT_EQ(other.dump(), whole);
            EXPECT_EQ(ulex::array_count(a.v.value.arr) + 1, ulex::array_count(other.v.value.arr));
            // Nothing to take out: the sharing may stay.
            Value third = other;
            EXPECT_FALSE(ulex::array_remove(third.v, K("absent"), out));
            EXPECT_EQ(other.dump(), whole);
        }
    }
}

// The remaining elements keep their addresses through removes, pops and the
// inserts that take up the freed slots.
TEST_F(ArrayRemoval, TheRemainingElementsStayPut) {
    for (bool keyed : {false, true}) {
        SCOPED_TRACE(keyed);
        Value a = A({});
        for (int i = 0; i < 40; ++i) ulex::array_append(a.v, S("v" + std::to_string(i)).v);
        if (keyed) ulex::value_copy(*ulex::array_lookup_or_insert(a.v, K("s")), S("f").v);
        std::vector<ulex_value *> held;
        for (int i = 0; i < 40; ++i) held.push_back(ulex::array_find(a.v.value.arr, K(i)));
        ulex_value out;
        if (keyed) {
            ASSERT_TRUE(ulex::array_pop(a.v, out)); // "s"
            ulex::value_release(out);
        }
        ASSERT_TRUE(ulex::array_pop(a.v, out)); // 39
        ulex::value_release(out);
        for (int i = 0; i < 39; i += 3) {
            ASSERT_TRUE(ulex::array_remove(a.v, K(i), out));
            ulex::value_release(out);
        }
        for (int i = 0; i < 20; ++i)
            ulex::value_copy(*ulex::array_lookup_or_insert(a.v, K("n" + std::to_string(i))),
                             I(i).v);
        for (int i = 0; i < 39; ++i) {
            ulex_value *found = ulex::array_find(a.v.value.arr, K(i));
            if (i % 3 == 0) {
                EXPECT_EQ(found, nullptr) << i;
                continue;
            }
            ASSERT_EQ(found, held[i]) << i;
            EXPECT_EQ(ulex::value_text(*found), "v" + std::to_string(i));
        }
        EXPECT_EQ(ulex::array_count(a.v.value.arr), 26u + 20u);
        EXPECT_EQ(ulex::array_find(a.v.value.arr, K("n19"))->value.lval, 19);
    }
}

// An array used as a queue (append at the end, remove from the front) takes
// up its freed slots again instead of growing without end.
TEST_F(ArrayRemoval, AQueueReusesItsFreedSlots) {
    Value q = A({I(0), I(1), I(2), I(3)});
    ulex_value out;
    for (int64_t i = 0; i < 100000; ++i) {
        ulex::array_append(q.v, I(i + 4).v);
        ASSERT_TRUE(ulex::array_remove(q.v, K(i), out));
        ASSERT_EQ(out.value.lval, i);
    }
    EXPECT_EQ(entries_of(q), "100000=100000 100001=100001 100002=100002 100003=100003 ");
    EXPECT_LE(q.v.value.arr->capacity, 16u);
}

// Renumbering gives the keys 0..n-1 in the elements' order, with the values
// where they were; the next append takes n.
TEST_F(ArrayRemoval, RenumberOnBothForms) {
    Value list = start(false);
    ulex_value *first = ulex::array_find(list.v.value.arr, K(0));
    ulex::array_renumber(list.v);
    EXPECT_EQ(entries_of(list), "0=a 1=b 2=c 3=d 4=e ");
    EXPECT_EQ(list.v.value.arr->map, nullptr);
    EXPECT_EQ(ulex::array_find(list.v.value.arr, K(0)), first);

    Value keyed = start(true);
    ulex::value_copy(*ulex::array_lookup_or_insert(keyed.v, K(-7)), S("g").v);
    ulex_value out;
    ASSERT_TRUE(ulex::array_remove(keyed.v, K(1), out));
    ulex::value_release(out);
    ulex_value *f = ulex::array_find(keyed.v.value.arr, K("s"));
    Value other = keyed;
    ulex::array_renumber(keyed.v);
    EXPECT_EQ(entries_of(keyed), "0=a 1=c 2=d 3=e 4=f 5=g ");
    EXPECT_EQ(entries_of(other), "0=a 2=c 3=d 4=e \"s\"=f -7=g ");
    EXPECT_EQ(ulex::array_find(keyed.v.value.arr, K("s")), nullptr);
    EXPECT_EQ(ulex::array_find(keyed.v.value.arr, K(-7)), nullptr);
    EXPECT_EQ(ulex::value_text(*ulex::array_find(keyed.v.value.arr, K(4))), "f");
    EXPECT_EQ(ulex::array_find(other.v.value.arr, K("s")), f);
    ulex::array_append(keyed.v, S("z").v);
    EXPECT_EQ(ulex::value_text(*ulex::array_find(keyed.v.value.arr, K(6))), "z");
    EXPECT_TRUE(
        ulex::value_equal(keyed.v, A({S("a"), S("c"), S("d"), S("e"), S("f"), S("g"), S("z")}).v));
}

} // namespace
} // namespace hosttest
