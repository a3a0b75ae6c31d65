// The module's face towards the host: get_module, the module record and the
// start-up, shut-down and information callbacks.
#include "module/constants.hpp"
#include "module/curses.hpp"
#include "module/function_table.hpp"
#include "module/globals.hpp"
#include "startup/init.hpp"
#include "windows/handles.hpp"

namespace vitrel {
namespace {

void construct_flag(void *block) { *static_cast<int32_t *>(block) = 0; }

int start_up(int, int module_number) {
    globals.module_number = module_number;
    register_startup_constants();
    moru_thread_slot_allocate(&globals.thread_slot, sizeof(int32_t), construct_flag, nullptr);
    globals.window_kind = moru_register_list_destructors_ex(destroy_window_handle, nullptr,
                                                            kWindowKind, module_number);
    globals.panel_kind =
        moru_register_list_destructors_ex(destroy_panel_handle, nullptr, kPanelKind, module_number);
    return 0;
}

// As vitrel_end: endwin while curses mode is on, else the shell's modes back
// if program modes have been applied since.
int shut_down(int, int) {
    if (initialized() != 0) end_curses();
    return 0;
}

// The row keeps its historical label; the value is the linked ncurses as
// major * 100 + minor (604 for 6.4), which fits the 8-byte buffer.
void print_info(ulex_module_entry *) {
    ulex_info_print_table_start();
    ulex_info_print_table_header(2, "vitrel support", "enabled");
    char version[8];
    ap_ulex_snprintf(version, sizeof version, "%d",
                     NCURSES_VERSION_MAJOR * 100 + NCURSES_VERSION_MINOR);
    ulex_info_print_table_row(2, "PDCurses library version", version);
    ulex_info_print_table_row(2, "color support", "yes");
    ulex_info_print_table_end();
}

ulex_module_entry record = {
    .size = sizeof(ulex_module_entry),
    .gap0 = 0,
    .api_no = ULEX_API_NO,
    .debug = 0,
    .thread_safe = 1,
    .gap1 = {},
    .settings = nullptr,
    .deps = nullptr,
    .name = "vitrel",
    .functions = kFunctionTable,
    .startup = start_up,
    .shutdown = shut_down,
    .request_startup = nullptr,
    .request_shutdown = nullptr,
    .info = print_info,
    .version = "1.0.2",
    // The per-thread block is allocated by start_up, not through the record.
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
} // namespace vitrel

extern "C" __attribute__((visibility("default"))) ulex_module_entry *get_module() {
    return &vitrel::record;
}
