// By-reference arguments: what a handler stores reaches the caller's variable
// and never another variable that shared the old string or array.
#include "host_fixture.hpp"

namespace hosttest {
namespace {

using Reference = Host;

// Each sharer is copied before the call and so starts on the same payload as its variable. If the
// handler wrote into that payload instead of replacing it, the sharer would change too.
TEST_F(Reference, StoreReachesTheCallerOnly) {
    Value text = S("old"), text_sharer = text;
    Value list = A({I(1)}), list_sharer = list;
    EXPECT_EQ(call("probe_set_ref", {Ref(text)}).tag(), ULEX_TAG_TRUE);
    EXPECT_EQ(call("probe_set_ref", {Ref(list)}).tag(), ULEX_TAG_TRUE);
    EXPECT_EQ(text.dump(), "string(12) \"set by probe\"");
    EXPECT_EQ(list.dump(), "string(12) \"set by probe\"");
    EXPECT_EQ(text_sharer.dump(), "string(3) \"old\"");
    EXPECT_EQ(list_sharer.dump(), "array(1) [0: int(1)]");
}

// "z/" gives the handler a private payload to write into in place.
TEST_F(Reference, SeparationKeepsOtherHoldersIntact) {
    // Here the handler writes into the bytes themselves, so the sharers stay intact only because
    // "z/" first gave the variable its own copy.
    Value text = S("hello"), text_sharer = text;
    Value map = M({{"n", I(1)}}), map_sharer = map;
    call("probe_touch", {Ref(text)});
    call("probe_touch", {Ref(map)});
    EXPECT_EQ(text.dump(), "string(5) \"#ello\"");
    EXPECT_EQ(text_sharer.dump(), "string(5) \"hello\"");
    EXPECT_EQ(map.dump(), "array(1) [\"n\": int(99)]");
    EXPECT_EQ(map_sharer.dump(), "array(1) [\"n\": int(1)]");

    // Without Ref the same write must not come back to the caller at all.
    Value by_value = S("keep");
    call("probe_touch", {by_value});
    EXPECT_EQ(by_value.dump(), "string(4) \"keep\"")
        << "an argument by value is the handler's copy";
}

TEST_F(Reference, FlagsComeFromTheArgumentInfoRecord) {
    const ulex::Function *second = ulex::find_function("probe_set_second");
    ASSERT_NE(second, nullptr);
    // Bit i stands for argument i, counted from 0: binary 10 has bit 1 set, the second argument.
    EXPECT_EQ(second->by_reference, 0b10u);
    EXPECT_FALSE(second->arg_by_reference(0));
    EXPECT_TRUE(second->arg_by_reference(1));
    EXPECT_FALSE(second->arg_by_reference(2)) << "past the record: by value";
    const ulex::Function *plain = ulex::find_function("probe_parse_l");
    // Stops here on a failed lookup, since the next lines read through the pointer.
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->by_reference, 0u) << "a row without a record";
    EXPECT_EQ(plain->module_name, "probe");
}

} // namespace
} // namespace hosttest
