// Constants: persistent ones outlive the request (those of start-up on every
// thread), others are dropped at its end; names match by the case flag, and a
// taken name is refused with a notice.
#include "host_fixture.hpp"

#include <thread>

namespace hosttest {
namespace {

using Constants = Host;

// Turns a lookup into text, so one comparison checks both presence and value: a found constant
// gives its dump, such as "int(42)", and a null result gives "none".
std::string constant(std::string_view name) {
    const ulex_value *v = ulex::find_constant(name);
    return v ? ulex::value_dump(*v) : "none";
}

TEST_F(Constants, StartUpConstantsAndCaseFlag) {
    EXPECT_EQ(constant("PROBE_PERSISTENT"), "int(42)");
    EXPECT_EQ(constant("probe_persistent"), "none") << "case-sensitive";
    EXPECT_EQ(constant("Probe_Folded"), "int(7)");
    EXPECT_EQ(constant("PROBE_FOLDED"), "int(7)");
    EXPECT_EQ(constant("probe_folded"), "int(7)");
    EXPECT_EQ(call("probe_constant_exists", {S("PROBE_PERSISTENT")}).dump(), "bool(true)");
    EXPECT_EQ(call("probe_constant_exists", {S("Probe_Persistent")}).dump(), "bool(false)");
    EXPECT_EQ(call("probe_constant_exists", {S("probe_FOLDED")}).dump(), "bool(true)");
}

TEST_F(Constants, StartUpConstantsAreSeenOnAnotherThread) {
    std::string seen;
    // The new thread opens and closes its own request around the lookups. It writes `seen` by
    // reference, and the check waits for join(), so the two threads never touch the string at
    // once.
    std::thread([&] {
        ulex::request_start();
        seen = constant("PROBE_PERSISTENT") + " " + constant("PROBE_FOLDED");
        ulex::request_end();
    }).join();
    EXPECT_EQ(seen, "int(42) int(7)");
}

TEST_F(Constants, OnlyPersistentOnesSurviveTheRequest) {
    // The last argument holds the flags: 0 folds case and ends with the request, ULEX_CONST_CS
    // keeps case, and 3 makes the constant outlive the request.
    EXPECT_EQ(call("probe_define", {S("PROBE_REQUEST"), I(5), I(ULEX_CONST_CS)}).dump(), "int(0)");
    EXPECT_EQ(call("probe_define", {S("Probe_Request_Folded"), I(6), I(0)}).dump(), "int(0)");
    EXPECT_EQ(call("probe_define", {S("PROBE_KEPT"), I(8), I(3)}).dump(), "int(0)");
    EXPECT_EQ(constant("PROBE_REQUEST"), "int(5)");
    EXPECT_EQ(constant("PROBE_REQUEST_FOLDED"), "int(6)");
    EXPECT_EQ(end_request(), 0u);
    ulex::request_start();
    // end_request() cleared this flag; without setting it again, TearDown would skip ending the
    // second request and its leak check.
    in_request_ = true;
    EXPECT_EQ(constant("PROBE_REQUEST"), "none");
    EXPECT_EQ(constant("Probe_Request_Folded"), "none");
    EXPECT_EQ(constant("PROBE_KEPT"), "int(8)") << "persistent: into the next request";
    EXPECT_EQ(call("probe_define", {S("PROBE_REQUEST"), I(9), I(ULEX_CONST_CS)}).dump(), "int(0)")
        << "the name is free again";
    EXPECT_EQ(log(), "");
}

TEST_F(Constants, ATakenNameIsRefusedWithANotice) {
    EXPECT_EQ(call("probe_define", {S("PROBE_PERSISTENT"), I(1), I(1)}).dump(), "int(-1)");
    EXPECT_EQ(log(),
              "t.ulx:3: notice: probe_define(): Constant PROBE_PERSISTENT already defined\n");
    // The flag 1 asks for a case-sensitive constant, yet the name still clashes, because the
    // existing Probe_Folded matches whatever the case of the name.
    EXPECT_EQ(call("probe_define", {S("probe_folded"), I(1), I(1)}).dump(), "int(-1)")
        << "a name that matches a case-insensitive one";
    EXPECT_EQ(log(), "t.ulx:3: notice: probe_define(): Constant probe_folded already defined\n");
    EXPECT_EQ(call("probe_define_resource", {S("PROBE_PERSISTENT")}).dump(), "int(-1)")
        << "the refused record's resource is released, not leaked";
    // Moves the read position past this refusal's notice, whose text is not compared here.
    log();
    EXPECT_EQ(constant("PROBE_PERSISTENT"), "int(42)");

    EXPECT_EQ(call("probe_define", {S("Probe_Persistent"), I(2), I(1)}).dump(), "int(0)")
        << "another case of a case-sensitive name is another name";
    EXPECT_EQ(constant("Probe_Persistent"), "int(2)");
    EXPECT_EQ(constant("PROBE_PERSISTENT"), "int(42)");
}

} // namespace
} // namespace hosttest
