// The engine's C++ interface for the script interpreter and the ulex program:
// values and arrays beyond the module API, modules, requests, calls and
// diagnostics. Modules never see this header; they use <ulex/ulex.h>.
#pragma once

#include <ulex/ulex.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace ulex {

// ---- values ------------------------------------------------------------------
// A ulex_value is a plain struct; these keep counted payloads right. Copy
// shares strings and arrays (copy on write); separate makes a private copy
// before a write.
void value_copy(ulex_value &dst, const ulex_value &src); // dst overwritten
void value_release(ulex_value &v);                       // v becomes null
void value_separate(ulex_value &v);                      // unshare a string or array held by v
void value_set_string(ulex_value &v, std::string_view bytes);
void value_set_double(ulex_value &v, double d);
std::string_view value_string(const ulex_value &v);         // bytes of a string value
bool value_equal(const ulex_value &a, const ulex_value &b); // strict: same kind and value
bool value_truthy(const ulex_value &v);
int64_t value_to_integer(const ulex_value &v);    // the integer conversion, no change to v
std::string value_text(const ulex_value &v);      // print()'s and str()'s text
std::string value_dump(const ulex_value &v);      // dump()'s text, without the newline
const char *value_kind_name(const ulex_value &v); // "null", "bool", "int", ...

// ---- arrays ------------------------------------------------------------------
// Ordered maps; a key is an integer or a byte string. Each call that writes
// takes the array value itself and separates it first.
struct ArrayKey {
    bool is_int;
    int64_t i;
    std::string_view s;
};
void array_init(ulex_value &v); // v becomes a new empty array
size_t array_count(const ulex_array *a);
ulex_value *array_find(const ulex_array *a, const ArrayKey &key);
// The element's slot, inserted as null when missing (for a[k] = v and by-reference
// arguments naming an element).
ulex_value *array_lookup_or_insert(ulex_value &array, const ArrayKey &key);
void array_append(ulex_value &array, const ulex_value &element); // key = next integer
// Iteration in insertion order over the live elements.
struct ArrayEntry {
    ArrayKey key;
    ulex_value *value;
};
std::vector<ArrayEntry> array_entries(const ulex_array *a);

// ---- modules -------------------------------------------------------------------
struct Function {
    std::string name;
    ulex_handler handler;
    std::vector<bool> by_reference; // from the argument-info record; past the end: by value
    std::string module_name;
    bool arg_by_reference(uint32_t index) const {
        return index < by_reference.size() && by_reference[index];
    }
};
// Loads a module file and registers its functions; on a refused module returns
// false with a message naming the file and the mismatch, registering nothing.
bool load_module(const std::string &path, std::string &error);
// The modules the program loads without --module: every *.so in the modules
// folder beside the program's own bin/ folder (../modules), in name order.
std::vector<std::string> default_module_paths();
void start_modules();    // start-up callbacks, in load order, once
void shutdown_modules(); // shut-down callbacks, once, on the calling thread
void print_module_list(std::FILE *out);
void print_info(std::FILE *out);
const Function *find_function(std::string_view name);

// ---- diagnostics ---------------------------------------------------------------
void set_log(std::FILE *out); // default stderr
// Sees each diagnostic line bound for stderr first; returning true keeps it
// from being written there (the program holds it for later).
using StderrFilter = bool (*)(const std::string &line);
void set_stderr_filter(StderrFilter filter);
// The script position that diagnostics name, on the calling thread.
void set_location(const char *file, int line);
// "FILE:LINE: error: MESSAGE" for an error that stops the script.
void report_error(const std::string &message);

// ---- requests ------------------------------------------------------------------
// A request is one script run on the calling thread. Several threads may each
// run requests at once; a thread may run several one after another.
void request_start();
// Destroys the request's remaining resources, drops its non-persistent
// constants, and reports leaked request memory. Returns the number of bytes leaked.
size_t request_end();
const ulex_value *find_constant(std::string_view name); // in the current request, or null
// Calls a module function. args[i] for a by-reference position holds a value of
// ULEX_TAG_REFERENCE whose value.ref is the caller's variable slot; result starts null.
void call_function(const Function &fn, ulex_value *args, uint32_t argc, ulex_value &result);

} // namespace ulex
