// The companion's face towards the host: get_module, its record, and a
// start-up that refuses to run without vitrel, whose start-up registers the
// handle kinds and the thread slot the companion's functions use.
#include "module/globals.hpp"
#include "vitrel_ext/constants.hpp"
#include "vitrel_ext/function_table.hpp"

namespace vitrel::ext {
namespace {

// vitrel starts first when it is loaded: the host starts a record's
// dependencies before it.
const char *const kDependencies[] = {"vitrel", nullptr};

int start_up(int, int module_number) {
    if (globals.window_kind == 0 || globals.panel_kind == 0 || globals.thread_slot == 0) {
        ulex_error_docref0(nullptr, ULEX_SEVERITY_WARNING,
                           "vitrel_ext needs the module vitrel, which is not loaded: "
                           "vitrel_ext's functions are not available");
        return -1;
    }
    register_constants(module_number);
    return 0;
}

// The fields left out stay zero: no settings, no per-thread block of its own
// (it uses vitrel's), no shut-down (vitrel's gives the terminal back; the
// companion holds nothing), no information rows, and those the host fills in.
ulex_module_entry make_record() {
    ulex_module_entry r{};
    r.size = sizeof(ulex_module_entry);
    r.api_no = ULEX_API_NO;
    r.thread_safe = 1;
    r.deps = kDependencies;
    r.name = "vitrel_ext";
    r.functions = kFunctionTable;
    r.startup = start_up;
    r.version = "1.0.0";
    r.build_id = ULEX_BUILD_ID;
    return r;
}

ulex_module_entry record = make_record();

} // namespace
} // namespace vitrel::ext

extern "C" __attribute__((visibility("default"))) ulex_module_entry *get_module() {
    return &vitrel::ext::record;
}
