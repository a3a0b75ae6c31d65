// A module for the host tests: built against the public header only, it uses
// every host operation and hands back what the host gave it, so the tests see
// the host from where a module stands.
#include <ulex/ulex.h>

#include <atomic>
#include <cstring>

namespace {

// The host gives this number to startup(), which stores it for the functions that register
// constants later, during a call.
int g_module_number = 0;
// Counts from 1, so this_block() takes one off to index the storage table.
int g_slot_id = 0;
// The numbers startup() gets for the two resource kinds. Fetching compares against g_alpha, so a
// beta is turned away even though its payload has the same layout.
int g_alpha = 0, g_beta = 0;
int g_startups = 0, g_shutdowns = 0;
// Atomic because destructors can run on several threads, while these totals are for the whole
// process. They are not reset here, so a test compares values from before and after.
std::atomic<int> g_alpha_dtors{0}, g_beta_dtors{0}, g_block_dtors{0};
ulex_value g_held; // a resource the module keeps a reference to, between calls

// Differs from zero, so a block that was zeroed but not constructed can be told apart.
constexpr int32_t kBlockMagic = 0x5eed;
struct Block {
    int32_t magic;
    int32_t counter;
};

// Measures up to the terminating zero, so it suits literals. Bytes that come with their own length
// go to moru_value_set_string() directly.
void set_string(ulex_value *v, const char *text) { moru_value_set_string(v, text, strlen(text)); }

// ---- parsing: each function returns what it parsed -------------------------
void parse_l(ulex_call_frame *frame, ulex_value *rv) {
    int64_t n = 0;
    // This pattern recurs in the handlers: on -1 the parser has already reported the misfit, and
    // returning without touching rv makes the call give null.
    if (moru_parse_parameters(frame->argc, "l", &n) == -1) return;
    ulex_set_long(rv, n);
}

void parse_s(ulex_call_frame *frame, ulex_value *rv) {
    char *bytes = nullptr;
    size_t len = 0;
    // One letter, two targets: "s" fills a pointer and a size_t. The targets must match the
    // letters in number, order and width, because the compiler cannot check them against the spec.
    if (moru_parse_parameters(frame->argc, "s", &bytes, &len) == -1) return;
    // Passing len on keeps zero bytes inside the string: "a\0b" comes back with all 3 bytes.
    moru_value_set_string(rv, bytes, len);
}

void parse_b(ulex_call_frame *frame, ulex_value *rv) {
    // Starts at 2, which is neither false nor true, so a target the parser forgot to write would
    // show up in the result.
    uint8_t b = 2;
    if (moru_parse_parameters(frame->argc, "b", &b) == -1) return;
    ulex_set_long(rv, b); // an integer, so a value other than 0 and 1 would show
}

// z, a and r hand back a copy of the slot they were given.
void parse_slot(ulex_call_frame *frame, ulex_value *rv, const char *spec) {
    ulex_value *v = nullptr;
    if (moru_parse_parameters(frame->argc, spec, &v) == -1) return;
    // After a successful parse the slot pointer is null only when "r!" was given a null.
    if (v == nullptr)
        set_string(rv, "preset");
    else
        moru_value_copy(rv, v);
}
void parse_z(ulex_call_frame *frame, ulex_value *rv) { parse_slot(frame, rv, "z"); }
void parse_a(ulex_call_frame *frame, ulex_value *rv) { parse_slot(frame, rv, "a"); }
void parse_r(ulex_call_frame *frame, ulex_value *rv) { parse_slot(frame, rv, "r"); }
void parse_r_or_null(ulex_call_frame *frame, ulex_value *rv) { parse_slot(frame, rv, "r!"); }

// Two integers, nothing optional: "exactly" counts.
void parse_ll(ulex_call_frame *frame, ulex_value *rv) {
    int64_t a = 0, b = 0;
    if (moru_parse_parameters(frame->argc, "ll", &a, &b) == -1) return;
    moru_new_array(rv, 2);
    // A null key of length 0 appends at the next index, so a lands at 0 and b at 1.
    moru_array_add_long(rv, nullptr, 0, a);
    moru_array_add_long(rv, nullptr, 0, b);
}

// One required, three optional with presets: ["l", "s", "b", "last"] as parsed or preset.
void parse_optional(ulex_call_frame *frame, ulex_value *rv) {
    // The parser writes just the targets whose arguments were given, so these starting values are
    // the defaults. Calling with 1 alone yields 1, "preset", 2 and -7.
    int64_t first = 0, last = -7;
    // A local array rather than a literal, because the parser's target is a pointer to writable
    // char.
    char preset[] = "preset";
    char *bytes = preset;
    size_t len = strlen(preset);
    uint8_t flag = 2;
    // Four letters but five targets, as "s" takes two.
    if (moru_parse_parameters(frame->argc, "l|sbl", &first, &bytes, &len, &flag, &last) == -1)
        return;
    moru_new_array(rv, 4);
    moru_array_add_long(rv, "l", 1, first);
    // Enters an integer as a placeholder to fix the position of "s" between "l" and "b"; the slot
    // is then looked up and given the string in place.
    moru_array_add_long(rv, "s", 1, 0);
    ulex_value *s = moru_hash_str_find(rv->value.arr, "s", 1);
    // Lets go of the placeholder before the slot is overwritten, the same order as in set_ref().
    // The lookup cannot miss, since the key was added just above.
    moru_value_release(s);
    moru_value_set_string(s, bytes, len);
    moru_array_add_long(rv, "b", 1, flag);
    moru_array_add_long(rv, "last", 4, last);
}

// The letter "q" spoils the whole spec, so the call is refused even though its argument would suit
// the "l" before it.
void parse_bad_spec(ulex_call_frame *frame, ulex_value *rv) {
    int64_t n = 0;
    if (moru_parse_parameters(frame->argc, "lq", &n) == -1) return;
    ulex_set_true(rv);
}

// "z/" then a write straight into the payload, as a handler that fills a
// buffer in place would: only separation keeps other holders untouched.
void touch(ulex_call_frame *frame, ulex_value *) {
    ulex_value *v = nullptr;
    if (moru_parse_parameters(frame->argc, "z/", &v) == -1) return;
    // The length check leaves an empty string alone, as it has no first character to replace.
    if (ulex_type(v) == ULEX_TAG_STRING && v->value.str->len > 0) v->value.str->val[0] = '#';
    if (ulex_type(v) == ULEX_TAG_ARRAY)
        if (ulex_value *n = moru_hash_str_find(v->value.arr, "n", 1)) ulex_set_long(n, 99);
}

// probe_set_ref(x): x is by reference; it becomes a string.
void set_ref(ulex_call_frame *frame, ulex_value *rv) {
    ulex_value *v = nullptr;
    if (moru_parse_parameters(frame->argc, "z", &v) == -1) return;
    // The slot is the caller's own variable. Releasing first drops its share of the old payload,
    // so other holders keep theirs and nothing leaks; storing over it without this would lose that
    // share.
    moru_value_release(v);
    set_string(v, "set by probe");
    ulex_set_true(rv);
}

// ---- resources ------------------------------------------------------------
// The payloads of resources destroyed on this thread, in the order of destruction.
thread_local int64_t g_destroyed[64];
// The number of entries in use in g_destroyed. Both are per thread, so a test sees just the
// destructions that ran on its own thread.
thread_local int g_destroyed_count = 0;

// Shared by both destructors. The payload must be read before it is freed.
void note_destroyed(ulex_resource *res) {
    // Past 64 entries a payload is no longer noted, but it is still counted by its destructor and
    // freed below.
    if (g_destroyed_count < 64)
        g_destroyed[g_destroyed_count++] = *static_cast<int64_t *>(res->ptr);
    // The resource owns the block that make() took from request memory; without this the request's
    // end would report it as leaked.
    moru_request_free(res->ptr);
}
// Differs from beta_dtor() only in its counter, which shows whether the host picked the destructor
// registered for the kind.
void alpha_dtor(ulex_resource *res) {
    ++g_alpha_dtors;
    note_destroyed(res);
}
void beta_dtor(ulex_resource *res) {
    ++g_beta_dtors;
    note_destroyed(res);
}

// Hands back the payloads destroyed since the last call, oldest first.
void destroyed(ulex_call_frame *, ulex_value *rv) {
    moru_new_array(rv, 0);
    for (int i = 0; i < g_destroyed_count; ++i) moru_array_add_long(rv, nullptr, 0, g_destroyed[i]);
    // Starts a new list, so calling this once at the beginning of a test throws away what earlier
    // ones left behind.
    g_destroyed_count = 0;
}

// The payload moves into the resource, whose destructor frees it; the caller must not.
ulex_resource *make(int kind, int64_t payload) {
    auto *p = static_cast<int64_t *>(moru_request_alloc(sizeof(int64_t)));
    *p = payload;
    return moru_register_resource(p, kind);
}

void make_alpha(ulex_call_frame *frame, ulex_value *rv) {
    int64_t n = 0;
    if (moru_parse_parameters(frame->argc, "l", &n) == -1) return;
    // The new resource's reference goes straight to rv. Nothing is kept here, so the resource dies
    // when the script's last holder lets go.
    ulex_set_resource(rv, make(g_alpha, n));
}

void make_beta(ulex_call_frame *frame, ulex_value *rv) {
    int64_t n = 0;
    if (moru_parse_parameters(frame->argc, "l", &n) == -1) return;
    ulex_set_resource(rv, make(g_beta, n));
}

void fetch_alpha(ulex_call_frame *frame, ulex_value *rv) {
    ulex_value *r = nullptr;
    if (moru_parse_parameters(frame->argc, "r", &r) == -1) return;
    // "r" accepts a resource of any kind, so the kind is checked here. The result is null for
    // another kind or a destroyed resource, and the host has then already warned, using the name
    // given here.
    auto *p = static_cast<int64_t *>(moru_fetch_resource(r->value.res, "probe_alpha", g_alpha));
    if (p == nullptr)
        ulex_set_false(rv);
    else
        ulex_set_long(rv, *p);
}

void delete_resource(ulex_call_frame *frame, ulex_value *rv) {
    ulex_value *r = nullptr;
    if (moru_parse_parameters(frame->argc, "r", &r) == -1) return;
    // Gives 0 for the first deletion and -1 once the resource is already destroyed. Values that
    // still hold it stay valid and show it as destroyed.
    ulex_set_long(rv, moru_list_delete(r->value.res));
}

// Keeps one more reference in the module until probe_unhold().
void hold(ulex_call_frame *frame, ulex_value *rv) {
    ulex_value *r = nullptr;
    if (moru_parse_parameters(frame->argc, "r", &r) == -1) return;
    // Lets go of whatever was held before. If that is the same resource, the argument's own
    // reference keeps it alive until the next line adds one.
    moru_value_release(&g_held);
    // This is the reference g_held will own, given back by unhold().
    moru_resource_addref(r->value.res);
    ulex_set_resource(&g_held, r->value.res);
    ulex_set_true(rv);
}

// If the script has dropped its own values by now, this release is the one that runs the
// destructor.
void unhold(ulex_call_frame *, ulex_value *) { moru_value_release(&g_held); }

void dtor_counts(ulex_call_frame *, ulex_value *rv) {
    moru_new_array(rv, 2);
    moru_array_add_long(rv, "alpha", 5, g_alpha_dtors);
    moru_array_add_long(rv, "beta", 4, g_beta_dtors);
}

// ---- constants --------------------------------------------------------------
void define_long(ulex_call_frame *frame, ulex_value *rv) {
    char *name = nullptr;
    size_t len = 0;
    int64_t value = 0, flags = 0;
    if (moru_parse_parameters(frame->argc, "sll", &name, &len, &value, &flags) == -1) return;
    // Hands the status of the registration back unchanged, so the test can see a refusal as well
    // as a success.
    ulex_set_long(rv, moru_register_long_constant(name, len, value, static_cast<int>(flags),
                                                  g_module_number));
}

// A constant holding a new probe_alpha resource, registered by record.
void define_resource(ulex_call_frame *frame, ulex_value *rv) {
    char *name = nullptr;
    size_t len = 0;
    if (moru_parse_parameters(frame->argc, "s", &name, &len) == -1) return;
    // The braces zero the fields that are not set below.
    ulex_constant c{};
    // The constant gets the only reference, so no script value keeps this resource alive. Its
    // payload is 0, which marks it in the list of destroyed payloads.
    ulex_set_resource(&c.value, make(g_alpha, 0));
    c.name = moru_string_new(name, len, 0);
    // Without ULEX_CONST_PERSISTENT, so the constant and its resource go when the request ends.
    c.flags = ULEX_CONST_CS;
    c.module_number = g_module_number;
    ulex_set_long(rv, moru_register_constant(&c));
}

void constant_exists(ulex_call_frame *frame, ulex_value *rv) {
    char *name = nullptr;
    size_t len = 0;
    if (moru_parse_parameters(frame->argc, "s", &name, &len) == -1) return;
    ulex_set_bool(rv, moru_constant_exists(name, len));
}

// ---- arrays, conversion, memory, formatting ---------------------------------
// probe_array_build(n): ["k0": 0, "k1": 1, ...].
void array_build(ulex_call_frame *frame, ulex_value *rv) {
    int64_t n = 0;
    if (moru_parse_parameters(frame->argc, "l", &n) == -1) return;
    moru_new_array(rv, 0);
    // Zero or a negative n gives an empty array.
    for (int64_t i = 0; i < n; ++i) {
        // The longest key is "k" plus 19 digits and the terminator, 21 bytes, so nothing is cut
        // off and the returned length is the key's true length.
        char key[32];
        int len = ap_ulex_snprintf(key, sizeof key, "k%lld", static_cast<long long>(i));
        moru_array_add_long(rv, key, static_cast<size_t>(len), i);
    }
}

void array_get(ulex_call_frame *frame, ulex_value *rv) {
    ulex_value *a = nullptr;
    char *key = nullptr;
    size_t len = 0;
    if (moru_parse_parameters(frame->argc, "as", &a, &key, &len) == -1) return;
    // A missing key leaves rv alone and the call gives null, the same result as for a stored null.
    if (ulex_value *found = moru_hash_str_find(a->value.arr, key, len)) moru_value_copy(rv, found);
}

void to_integer(ulex_call_frame *frame, ulex_value *rv) {
    ulex_value *v = nullptr;
    if (moru_parse_parameters(frame->argc, "z", &v) == -1) return;
    // The conversion works in place, so it is done on the copy in rv and not on the argument.
    moru_value_copy(rv, v);
    moru_convert_to_integer(rv);
}

void leak(ulex_call_frame *frame, ulex_value *) {
    int64_t n = 0;
    if (moru_parse_parameters(frame->argc, "l", &n) == -1) return;
    // Drops the only pointer to the block so that the request's end has something to report.
    // Filling it first shows that all n bytes can be written.
    memset(moru_request_alloc(static_cast<size_t>(n)), 0, static_cast<size_t>(n));
}

void alloc_free(ulex_call_frame *frame, ulex_value *rv) {
    int64_t n = 0;
    if (moru_parse_parameters(frame->argc, "l", &n) == -1) return;
    void *block = moru_request_alloc(static_cast<size_t>(n));
    moru_request_free(block);
    moru_request_free(block); // a second free: refused by the host, not a crash
    ulex_set_true(rv);
}

// "formatted,its result,copied,its result", each through an 8-byte buffer.
void bounded(ulex_call_frame *frame, ulex_value *rv) {
    int64_t n = 0;
    char *text = nullptr;
    size_t len = 0;
    if (moru_parse_parameters(frame->argc, "ls", &n, &text, &len) == -1) return;
    // Eight bytes hold 7 characters and the terminator, while out has room for the longest line
    // these can form.
    char formatted[8], copied[8], out[64];
    // For 123456789 the text is "1234567" and the result is 7, the characters stored, where the
    // standard snprintf would return 9.
    int written = ap_ulex_snprintf(formatted, sizeof formatted, "%lld", static_cast<long long>(n));
    // Returns the length of the source, not of the copy: "abcdefghij" is cut to "abcdefg" but
    // gives 10.
    size_t source = ulex_strlcpy(copied, text, sizeof copied);
    int out_len =
        ap_ulex_snprintf(out, sizeof out, "%s,%d,%s,%zu", formatted, written, copied, source);
    moru_value_set_string(rv, out, static_cast<size_t>(out_len));
}

void warn(ulex_call_frame *frame, ulex_value *) {
    char *text = nullptr;
    size_t len = 0;
    // Stays in force when the optional second argument is left out.
    int64_t severity = ULEX_SEVERITY_WARNING;
    if (moru_parse_parameters(frame->argc, "s|l", &text, &len, &severity) == -1) return;
    // The text goes in as data for "%s", so a percent sign in it, as in "100% sure", is not taken
    // for a conversion.
    ulex_error_docref0(nullptr, static_cast<int>(severity), "%s", text);
}

// ---- threads and lifecycle ----------------------------------------------------
void block_ctor(void *p) {
    auto *b = static_cast<Block *>(p);
    b->magic = kBlockMagic; // the host zeroes first; a missing ctor leaves 0
    b->counter = 0;
}
void block_dtor(void *) { ++g_block_dtors; }

// The table belongs to the calling thread, so the same slot id leads to a different block on each
// thread.
Block *this_block() { return static_cast<Block *>(moru_thread_storage()[g_slot_id - 1]); }

// Adds one to this thread's counter and returns it, or -1 without a constructed block.
void thread_bump(ulex_call_frame *, ulex_value *rv) {
    Block *b = this_block();
    // The mark is checked before the counter is used; the first call on a thread gives 1, the next
    // 2.
    ulex_set_long(rv, b->magic == kBlockMagic ? ++b->counter : -1);
}

void lifecycle(ulex_call_frame *, ulex_value *rv) {
    moru_new_array(rv, 4);
    moru_array_add_long(rv, "startups", 8, g_startups);
    moru_array_add_long(rv, "shutdowns", 9, g_shutdowns);
    moru_array_add_long(rv, "module_number", 13, g_module_number);
    moru_array_add_long(rv, "block_dtors", 11, g_block_dtors);
}

// Runs before the functions are called and fills the globals they read. The literal lengths, 16
// and 12, must be kept equal to the lengths of the names beside them.
int startup(int, int module_number) {
    ++g_startups;
    g_module_number = module_number;
    moru_register_long_constant("PROBE_PERSISTENT", 16, 42, ULEX_CONST_CS | ULEX_CONST_PERSISTENT,
                                module_number);
    // Registered without ULEX_CONST_CS, unlike the constant above, so the tests have one of each
    // sort.
    moru_register_long_constant("Probe_Folded", 12, 7, ULEX_CONST_PERSISTENT, module_number);
    // Writes the id into g_slot_id and gives the host the size, constructor and destructor for
    // each thread's block.
    moru_thread_slot_allocate(&g_slot_id, sizeof(Block), block_ctor, block_dtor);
    g_alpha = moru_register_list_destructors_ex(alpha_dtor, nullptr, "probe_alpha", module_number);
    g_beta = moru_register_list_destructors_ex(beta_dtor, nullptr, "probe_beta", module_number);
    // Gives the release in the first hold() an empty value to work on.
    ulex_set_null(&g_held);
    return 0;
}

int shutdown(int, int) {
    ++g_shutdowns;
    return 0;
}

void info(ulex_module_entry *) {
    ulex_info_print_table_start();
    ulex_info_print_table_header(2, "probe support", "enabled");
    ulex_info_print_table_row(2, "answer", "42");
    // The first argument says how many strings follow, so a row may have more columns than the
    // header.
    ulex_info_print_table_row(3, "one", "two", "three");
    ulex_info_print_table_end();
}

// The first element describes the function as a whole, so argument records start at index 1. The
// fourth field of such a record, here 1, marks the argument as by reference.
constexpr ulex_arg_info kByReference[] = {
    {{.required_num_args = UINTPTR_MAX}, nullptr, 0, 0, 0, 0, 0},
    {{.name = nullptr}, nullptr, 0, 1, 0, 0, 0},
};
// The second argument lies past the record: by value.
constexpr ulex_arg_info kValueThenReference[] = {
    {{.required_num_args = UINTPTR_MAX}, nullptr, 0, 0, 0, 0, 0},
    {{.name = nullptr}, nullptr, 0, 0, 0, 0, 0},
    {{.name = nullptr}, nullptr, 0, 1, 0, 0, 0},
};

// For functions without an argument record: their arguments are all passed by value.
#define ROW(name, fn)                                                                              \
    { name, fn, nullptr, UINT32_MAX, 0 }
// The row of nulls ends the table and must stay last, as no count is passed along. set_ref appears
// twice with different records, which gives two functions whose by-reference flags differ.
const ulex_function_entry kFunctions[] = {
    ROW("probe_parse_l", parse_l),
    ROW("probe_parse_s", parse_s),
    ROW("probe_parse_b", parse_b),
    ROW("probe_parse_z", parse_z),
    ROW("probe_parse_a", parse_a),
    ROW("probe_parse_r", parse_r),
    ROW("probe_parse_r_or_null", parse_r_or_null),
    ROW("probe_parse_ll", parse_ll),
    ROW("probe_parse_optional", parse_optional),
    ROW("probe_parse_bad_spec", parse_bad_spec),
    {"probe_touch", touch, kByReference, 1, 0},
    {"probe_set_ref", set_ref, kByReference, 1, 0},
    {"probe_set_second", set_ref, kValueThenReference, 2, 0},
    ROW("probe_make_alpha", make_alpha),
    ROW("probe_make_beta", make_beta),
    ROW("probe_fetch_alpha", fetch_alpha),
    ROW("probe_delete", delete_resource),
    ROW("probe_hold", hold),
    ROW("probe_unhold", unhold),
    ROW("probe_dtor_counts", dtor_counts),
    ROW("probe_destroyed", destroyed),
    ROW("probe_define", define_long),
    ROW("probe_define_resource", define_resource),
    ROW("probe_constant_exists", constant_exists),
    ROW("probe_array_build", array_build),
    ROW("probe_array_get", array_get),
    ROW("probe_to_integer", to_integer),
    ROW("probe_leak", leak),
    ROW("probe_alloc_free", alloc_free),
    ROW("probe_bounded", bounded),
    ROW("probe_warn", warn),
    ROW("probe_thread_bump", thread_bump),
    ROW("probe_lifecycle", lifecycle),
    {nullptr, nullptr, nullptr, 0, 0},
};
#undef ROW

// Filled by position, so the order must follow the header's struct. The size, ULEX_API_NO and
// ULEX_BUILD_ID come from the header the module was built with and tell the host what that was.
ulex_module_entry g_record = {
    sizeof(ulex_module_entry),
    0,
    ULEX_API_NO,
    0,
    1,
    {},
    nullptr,
    nullptr,
    "probe",
    kFunctions,
    startup,
    shutdown,
    nullptr,
    nullptr,
    info,
    "0.1",
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    0,
    0,
    {},
    nullptr,
    0,
    0,
    ULEX_BUILD_ID,
};

} // namespace

// C linkage keeps the name unmangled and default visibility keeps it exported, so the host can
// look it up by name. The record is static and stays valid while the module is loaded.
extern "C" __attribute__((visibility("default"))) ulex_module_entry *get_module() {
    return &g_record;
}
