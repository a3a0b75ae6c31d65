// Modules the loader must refuse, one per build: each -D switch spoils one
// part of an otherwise good record (or leaves get_module out).
#include <ulex/ulex.h>

namespace {

void nothing(ulex_call_frame *, ulex_value *) {}

#ifdef BROKEN_DUPLICATE
// A name the probe module already has.
const ulex_function_entry kFunctions[] = {
    {"broken_only", nothing, nullptr, UINT32_MAX, 0},
    {"probe_parse_l", nothing, nullptr, UINT32_MAX, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};
#elif defined(BROKEN_TWICE)
// A name of its own, twice.
const ulex_function_entry kFunctions[] = {
    {"broken_only", nothing, nullptr, UINT32_MAX, 0},
    {"broken_twice", nothing, nullptr, UINT32_MAX, 0},
    {"broken_twice", nothing, nullptr, UINT32_MAX, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};
#else
const ulex_function_entry kFunctions[] = {
    {"broken_only", nothing, nullptr, UINT32_MAX, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};
#endif

#ifdef BROKEN_SIZE
constexpr uint16_t kSize = 160;
#else
constexpr uint16_t kSize = sizeof(ulex_module_entry);
#endif
#ifdef BROKEN_API
constexpr uint32_t kApi = 20090626;
#else
constexpr uint32_t kApi = ULEX_API_NO;
#endif
#ifdef BROKEN_THREAD_SAFETY
constexpr uint8_t kThreadSafe = 0;
#else
constexpr uint8_t kThreadSafe = 1;
#endif
#ifdef BROKEN_BUILD_ID
constexpr const char *kBuildId = "API20151012,NTS,VC14";
#else
constexpr const char *kBuildId = ULEX_BUILD_ID;
#endif

ulex_module_entry g_record = {
    kSize,   0,       kApi,    0,       kThreadSafe, {},  nullptr, nullptr,  "broken", kFunctions,
    nullptr, nullptr, nullptr, nullptr, nullptr,     "0", 0,       nullptr,  nullptr,  nullptr,
    nullptr, 0,       0,       {},      nullptr,     0,   0,       kBuildId,
};

} // namespace

#ifndef BROKEN_NO_GET_MODULE
extern "C" __attribute__((visibility("default"))) ulex_module_entry *get_module() {
    return &g_record;
}
#else
extern "C" __attribute__((visibility("default"))) ulex_module_entry *record_without_getter() {
    return &g_record;
}
#endif
