// Threads: each thread has its own module blocks, made by the constructor and
// ended by the destructor, and threads run requests side by side, each with
// its own resources, constants and memory.
#include "host_fixture.hpp"

#include <barrier>
#include <thread>

namespace hosttest {
namespace {

using Threads = Host;

int64_t bump() { return call("probe_thread_bump").v.value.lval; }

int64_t lifecycle(const char *key) {
    Value v = call("probe_lifecycle");
    const ulex_value *n = ulex::array_find(v.v.value.arr, {false, 0, key});
    return n ? n->value.lval : -1;
}

TEST_F(Threads, EachThreadHasItsOwnConstructedBlock) {
    int64_t mine = bump();
    ASSERT_GT(mine, 0) << "the block was made by the constructor";
    int64_t dtors = lifecycle("block_dtors");
    std::vector<int64_t> other;
    std::thread([&] {
        ulex::request_start();
        other.push_back(bump());
        other.push_back(bump());
        ulex::request_end();
    }).join();
    EXPECT_EQ(other, (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(lifecycle("block_dtors"), dtors + 1) << "the thread's end ran the destructor";
    EXPECT_EQ(bump(), mine + 1) << "the other thread's counter is its own";

    // A thread outside any request gets its block when it first asks for it.
    int64_t outside = 0;
    std::thread([&] { outside = bump(); }).join();
    EXPECT_EQ(outside, 1);
}

// Both threads are inside their requests at the same time (held there by a
// barrier), using the same names for their own things.
TEST_F(Threads, RequestsOnTwoThreadsAtOnce) {
    std::barrier meet(2);
    struct Seen {
        std::string resource, constant, fetched;
        size_t leaked = 99;
    };
    auto run = [&](int64_t n, Seen &seen) {
        ulex::set_location("thread.ulx", static_cast<int>(n));
        ulex::request_start();
        Value r = call("probe_make_alpha", {I(n)});
        call("probe_define", {S("PROBE_THREAD"), I(n), I(ULEX_CONST_CS)});
        meet.arrive_and_wait();
        seen.resource = r.dump();
        seen.constant = ulex::value_dump(*ulex::find_constant("PROBE_THREAD"));
        seen.fetched = call("probe_fetch_alpha", {r}).dump();
        meet.arrive_and_wait();
        r = N();
        seen.leaked = ulex::request_end();
    };
    Seen a, b;
    std::thread ta(run, 10, std::ref(a)), tb(run, 20, std::ref(b));
    ta.join();
    tb.join();
    EXPECT_EQ(a.resource, "resource(1, probe_alpha)");
    EXPECT_EQ(b.resource, "resource(1, probe_alpha)");
    EXPECT_EQ(a.constant, "int(10)");
    EXPECT_EQ(b.constant, "int(20)");
    EXPECT_EQ(a.fetched, "int(10)");
    EXPECT_EQ(b.fetched, "int(20)");
    EXPECT_EQ(a.leaked, 0u);
    EXPECT_EQ(b.leaked, 0u);
    EXPECT_EQ(ulex::find_constant("PROBE_THREAD"), nullptr) << "not on this thread";
    EXPECT_EQ(log(), "");
}

TEST_F(Threads, PositionIsPerThread) {
    std::thread([] { ulex::set_location("elsewhere.ulx", 99); }).join();
    call("probe_warn", {S("here")});
    EXPECT_EQ(log(), "t.ulx:3: warning: probe_warn(): here\n");
}

} // namespace
} // namespace hosttest
