// Requests and diagnostics: leaked request memory is reported and counted at
// the request's end; diagnostics carry the level, position and function.
#include "host_fixture.hpp"

namespace hosttest {
namespace {

using Requests = Host;

// The two blocks of 100 and 28 bytes must come out as one total of 128, both as the result and in
// a single log line.
TEST_F(Requests, LeakedMemoryIsReportedAndFreed) {
    call("probe_leak", {I(100)});
    call("probe_leak", {I(28)});
    EXPECT_EQ(end_request(), 128u);
    EXPECT_EQ(log(), "t.ulx:3: warning: request memory leaked: 128 bytes in 2 blocks\n");
    // A second, empty request is started and ended by hand; if the blocks had stayed on the books,
    // its end would count them again.
    ulex::request_start();
    EXPECT_EQ(ulex::request_end(), 0u) << "the leaked blocks went with the first request";
}

TEST_F(Requests, FreeingABlockTwiceIsReportedNotFatal) {
    // Getting true back shows that the handler ran on after the refused second free.
    EXPECT_EQ(call("probe_alloc_free", {I(16)}).dump(), "bool(true)");
    EXPECT_EQ(log(), "t.ulx:3: warning: probe_alloc_free(): request memory: free of a block this "
                     "request does not hold\n");
}

TEST_F(Requests, DiagnosticLevelsAndPosition) {
    call("probe_warn", {S("a warning")});
    call("probe_warn", {S("an error"), I(ULEX_SEVERITY_ERROR)});
    call("probe_warn", {S("a notice"), I(ULEX_SEVERITY_NOTICE)});
    // Changes the position for later reports only; the three lines above keep t.ulx:3.
    ulex::set_location("other.ulx", 12);
    call("probe_warn", {S("100% sure")});
    // Raised outside any call, so the line has a position but no function name.
    ulex::report_error("stopped");
    EXPECT_EQ(log(), "t.ulx:3: warning: probe_warn(): a warning\n"
                     "t.ulx:3: error: probe_warn(): an error\n"
                     "t.ulx:3: notice: probe_warn(): a notice\n"
                     "other.ulx:12: warning: probe_warn(): 100% sure\n"
                     "other.ulx:12: error: stopped\n");
}

TEST_F(Requests, BoundedFormattingAndCopying) {
    EXPECT_EQ(call("probe_bounded", {I(123456789), S("abcdefghij")}).dump(),
              "string(20) \"1234567,7,abcdefg,10\"");
    // Both texts fit in 8 bytes here, so the results are their plain lengths, 2 and 2.
    EXPECT_EQ(call("probe_bounded", {I(-5), S("ab")}).dump(), "string(9) \"-5,2,ab,2\"");
}

} // namespace
} // namespace hosttest
