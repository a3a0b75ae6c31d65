// Resources: fetch checks the kind, and each resource's destructor runs exactly
// once, whether it is deleted, its last holder lets go, or the request ends.
#include "host_fixture.hpp"

namespace hosttest {
namespace {

using Resources = Host;

// Reading the list also empties it, so a test calls this once at its start to drop what earlier
// tests left on this thread.
std::string destroyed() { return call("probe_destroyed").dump(); }

TEST_F(Resources, FetchOfAnotherKindIsReported) {
    destroyed();
    Value beta = call("probe_make_beta", {I(5)});
    Value alpha = call("probe_make_alpha", {I(6)});
    // The matching kind is fetched first and must log nothing, so the warning checked below can
    // only come from the beta.
    EXPECT_EQ(call("probe_fetch_alpha", {alpha}).dump(), "int(6)");
    EXPECT_EQ(log(), "");
    EXPECT_EQ(call("probe_fetch_alpha", {beta}).dump(), "bool(false)");
    EXPECT_EQ(log(), "t.ulx:3: warning: probe_fetch_alpha(): supplied resource is not a valid "
                     "probe_alpha resource (probe_beta given)\n");
}

TEST_F(Resources, DeletedOnceAndFetchFailsAfter) {
    destroyed();
    // The totals keep growing across tests, so the check at the end compares against this starting
    // point.
    DtorCounts before = dtor_counts();
    Value alpha = call("probe_make_alpha", {I(11)});
    Value holder = alpha;
    EXPECT_EQ(call("probe_delete", {alpha}).dump(), "int(0)");
    EXPECT_EQ(destroyed(), "array(1) [0: int(11)]");
    EXPECT_EQ(call("probe_fetch_alpha", {holder}).dump(), "bool(false)");
    EXPECT_EQ(log(), "t.ulx:3: warning: probe_fetch_alpha(): supplied resource is not a valid "
                     "probe_alpha resource (it has been destroyed)\n");
    // The second deletion goes through the other holder, which shows that the destroyed state
    // belongs to the resource and not to one value.
    EXPECT_EQ(call("probe_delete", {holder}).dump(), "int(-1)");
    EXPECT_EQ(holder.dump(), "resource(1, destroyed)");
    // Both holders let go before the request ends. Neither this nor the end may run the destructor
    // again, so the alpha count rises by exactly 1.
    alpha = N();
    holder = N();
    EXPECT_EQ(end_request(), 0u);
    EXPECT_EQ(dtor_counts(), (DtorCounts{before.alpha + 1, before.beta}));
}

TEST_F(Resources, DestroyedWhenTheLastHolderLetsGo) {
    destroyed();
    Value alpha = call("probe_make_alpha", {I(21)});
    Value holder = alpha;
    alpha = N();
    EXPECT_EQ(destroyed(), "array(0) []") << "one holder is left";
    holder = N();
    EXPECT_EQ(destroyed(), "array(1) [0: int(21)]");
    EXPECT_EQ(end_request(), 0u);
    // The request's end must not destroy it a second time.
    EXPECT_EQ(destroyed(), "array(0) []");
}

TEST_F(Resources, OneMoreReferenceKeepsItAlive) {
    destroyed();
    Value alpha = call("probe_make_alpha", {I(31)});
    call("probe_hold", {alpha});
    // The script's last value is gone, so from here the module's reference alone keeps the
    // resource alive.
    alpha = N();
    EXPECT_EQ(destroyed(), "array(0) []");
    call("probe_unhold");
    EXPECT_EQ(destroyed(), "array(1) [0: int(31)]");
}

// Left to the request's end: in reverse order of creation, the constant that
// holds one included, while values that still hold them see dead resources.
TEST_F(Resources, RequestEndDestroysTheRestInReverseOrder) {
    destroyed();
    DtorCounts before = dtor_counts();
    Value first = call("probe_make_alpha", {I(1)});
    Value second = call("probe_make_beta", {I(2)});
    // This makes the third resource of the request, with payload 0, held by the constant alone.
    EXPECT_EQ(call("probe_define_resource", {S("PROBE_HELD")}).dump(), "int(0)");
    Value third = call("probe_make_alpha", {I(3)});
    Value deleted = call("probe_make_beta", {I(4)});
    // Deleted early, so its payload 4 shows up now and must be absent from the list at the
    // request's end.
    call("probe_delete", {deleted});
    EXPECT_EQ(destroyed(), "array(1) [0: int(4)]");
    // The beta and the constant's resource took ids 2 and 3, so this one has 4 although its
    // payload is 3.
    EXPECT_EQ(third.dump(), "resource(4, probe_alpha)") << "ids count in creation order";
    EXPECT_EQ(end_request(), 0u);
    EXPECT_EQ(destroyed(), "array(4) [0: int(0), 1: int(3), 2: int(2), 3: int(1)]")
        << "the constant's resource goes with the constant, then the rest newest first";
    // The alphas are first, third and the constant's, the betas second and deleted: 3 and 2.
    EXPECT_EQ(dtor_counts(), (DtorCounts{before.alpha + 3, before.beta + 2}));
    // The variable outlives the request and still holds the resource, which must read as destroyed
    // and not as freed memory.
    EXPECT_EQ(first.dump(), "resource(1, destroyed)");
    EXPECT_EQ(ulex::find_constant("PROBE_HELD"), nullptr);
}

TEST_F(Resources, IdsStartAgainInEachRequest) {
    EXPECT_EQ(call("probe_make_alpha", {I(0)}).dump(), "resource(1, probe_alpha)");
    // The first result was dropped at once, yet the next id is 2: an id is not used again within a
    // request.
    EXPECT_EQ(call("probe_make_alpha", {I(0)}).dump(), "resource(2, probe_alpha)");
    EXPECT_EQ(end_request(), 0u);
    ulex::request_start();
    // Keeps the fixture's own flag in step with the request just started by hand.
    in_request_ = true;
    EXPECT_EQ(call("probe_make_alpha", {I(0)}).dump(), "resource(1, probe_alpha)");
}

} // namespace
} // namespace hosttest
