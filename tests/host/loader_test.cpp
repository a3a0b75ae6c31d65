// The loader: modules whose record does not fit this host are refused with a
// message naming the file and the mismatch, and nothing of them is registered;
// the callbacks run once each; the module list and information listing.
#include "host_fixture.hpp"
#include "tests/support/logs.hpp"

#include <dlfcn.h>

namespace hosttest {
namespace {

using Loader = Host;

// Gives the path of one refused module: "size" becomes BROKEN_DIR followed by "/broken_size.so".
// The same string is passed to the loader and expected at the start of its error.
std::string broken(const char *name) { return std::string(BROKEN_DIR) + "/broken_" + name + ".so"; }

// Lets a listing that writes to a FILE be compared as a string: it prints into a temporary file,
// reads the text back, and closing the file also removes it.
std::string printed(void (*print)(std::FILE *)) {
    std::FILE *out = std::tmpfile();
    print(out);
    std::string text = support::text_from(out);
    std::fclose(out);
    return text;
}

TEST_F(Loader, RefusesAMismatchedRecord) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {broken("size"), ": module record size is 160, this host wants 168"},
        {broken("api"), ": module record API number is 20090626, this host wants 20151012"},
        {broken("thread_safety"), ": module record thread-safety byte is 0, this host wants 1"},
        {broken("build_id"), ": module record build id is \"API20151012,NTS,VC14\", this host "
                             "wants \"API20151012,TS,GNU64\""},
        {broken("no_get_module"), ": no get_module"},
        {broken("duplicate"), ": function probe_parse_l() is already defined"},
        {broken("twice"), ": function broken_twice() is already defined"},
    };
    // The error string is new for each case, so a message left by an earlier module cannot satisfy
    // a later comparison.
    for (const auto &[path, why] : cases) {
        std::string error;
        EXPECT_FALSE(ulex::load_module(path, error));
        EXPECT_EQ(error, path + why);
        EXPECT_EQ(ulex::find_function("broken_only"), nullptr) << path;
        // The "twice" module fails on its second broken_twice(), so the first one must be gone
        // again as well: a refusal is all or nothing.
        EXPECT_EQ(ulex::find_function("broken_twice"), nullptr) << path;
    }
    // The name a refused module repeated is still the probe's.
    const ulex::Function *kept = ulex::find_function("probe_parse_l");
    // Stops here on null, because the next line reads through the pointer.
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->module_name, "probe");
    std::string error;
    EXPECT_FALSE(ulex::load_module("/nonexistent/gone.so", error));
    // Searching from position 0 makes this a starts-with test; whatever text follows the prefix is
    // left open.
    EXPECT_EQ(error.rfind("cannot load /nonexistent/gone.so: ", 0), 0u) << error;
    EXPECT_EQ(printed(ulex::print_module_list), "probe 0.1 (" + probe_path() + ")\n")
        << "nothing refused was kept";
}

TEST_F(Loader, LoadingTheSameModuleAgainChangesNothing) {
    std::string error;
    EXPECT_TRUE(ulex::load_module(probe_path(), error)) << error;
    EXPECT_EQ(printed(ulex::print_module_list), "probe 0.1 (" + probe_path() + ")\n");
}

TEST_F(Loader, RecordFilledInAndStartedOnce) {
    ulex::start_modules();
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so the record read
    // below is the one the host filled in, not one from a new load. The handle adds a reference,
    // which dlclose gives back.
    void *handle = dlopen(probe_path().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto get_module = reinterpret_cast<ulex_get_module_fn>(dlsym(handle, "get_module"));
    ASSERT_NE(get_module, nullptr);
    ulex_module_entry *record = get_module();
    EXPECT_EQ(record->module_number, 1);
    EXPECT_EQ(record->started, 1);
    EXPECT_NE(record->handle, nullptr);
    dlclose(handle);
    Value life = call("probe_lifecycle");
    // Position 10 is just after an opening such as "array(4) [", so startups must be the first
    // element, and its count must still be 1 after the start_modules call above.
    EXPECT_EQ(life.dump().find("\"startups\": int(1), "), 10u) << life.dump();
    EXPECT_NE(life.dump().find("\"module_number\": int(1)"), std::string::npos) << life.dump();
}

TEST_F(Loader, InformationListing) {
    EXPECT_EQ(printed(ulex::print_info),
              "probe\nprobe support => enabled\nanswer => 42\none => two => three\n");
}

// Last in this file: the probe stays callable after its shut-down.
TEST_F(Loader, ShutDownRunsOnceInAll) {
    ulex::shutdown_modules();
    // The second call must run no callback again: the count read below stays at 1.
    ulex::shutdown_modules();
    Value life = call("probe_lifecycle");
    EXPECT_NE(life.dump().find("\"shutdowns\": int(1)"), std::string::npos) << life.dump();
}

} // namespace
} // namespace hosttest
