// The module's process-wide values, written once by the start-up callback and
// only read afterwards, and the calling thread's initialized flag.
#pragma once

#include <ulex/ulex.h>

#include <cstdint>

namespace vitrel {

struct Globals {
    int32_t module_number = 0;
    int32_t thread_slot = 0; // written by moru_thread_slot_allocate
    int32_t window_kind = 0;
    int32_t panel_kind = 0;
};
extern Globals globals;

inline constexpr const char *kWindowKind = "vitrel_window";
inline constexpr const char *kPanelKind = "vitrel_panel";

// The calling thread's flag: 0 until vitrel_init has run on this thread.
inline int32_t &initialized() {
    return *static_cast<int32_t *>(moru_thread_storage()[globals.thread_slot - 1]);
}

} // namespace vitrel
