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

ulex_module_entry record = {
    .size = sizeof(ulex_module_entry),
    .gap0 = 0,
    .api_no = ULEX_API_NO,
    .debug = 0,
    .thread_safe = 1,
    .gap1 = {},
    .settings = nullptr,
    .deps = kDependencies,
    .name = "vitrel_ext",
    .functions = kFunctionTable,
    .startup = start_up,
    // vitrel's shut-down gives the terminal back; the companion holds nothing.
    .shutdown = nullptr,
    .request_startup = nullptr,
    .request_shutdown = nullptr,
    .info = nullptr,
    .version = "1.0.0",
    .globals_size = 0,
    .globals_slot = nullptr,
    .globals_ctor = nullptr,
    .globals_dtor = nullptr,
    .post_deactivate = nullptr,
    // Filled in by the host.
    .started = 0,
    .module_kind = 0,
    .gap2 = {},
    .handle = nullptr,
    .module_number = 0,
    .gap3 = 0,
    .build_id = ULEX_BUILD_ID,
};

} // namespace
} // namespace vitrel::ext

extern "C" __attribute__((visibility("default"))) ulex_module_entry *get_module() {
    return &vitrel::ext::record;
}
