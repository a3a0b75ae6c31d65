/* The Ulex host's binary interface: values, the call frame, the module record
 * and the host operations a module may call. A module includes this header
 * and nothing else from the host; the host checks a loaded module's record
 * against the constants here. */
#ifndef ULEX_ULEX_H
#define ULEX_ULEX_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ULEX_API_NO 20151012
#define ULEX_BUILD_ID "API20151012,TS,GNU64"

/* ---- values ------------------------------------------------------------
 * A value is a 32-bit type tag and a payload. The tag's low byte is the
 * kind; the upper bits are flags the host uses for counted payloads. */
#define ULEX_TAG_NULL 1u
#define ULEX_TAG_FALSE 2u
#define ULEX_TAG_TRUE 3u
#define ULEX_TAG_LONG 4u
#define ULEX_TAG_DOUBLE 5u
#define ULEX_TAG_STRING 5126u    /* kind 6, counted */
#define ULEX_TAG_ARRAY 7175u     /* kind 7, counted */
#define ULEX_TAG_RESOURCE 1033u  /* kind 9, counted */
#define ULEX_TAG_REFERENCE 1034u /* kind 10: a by-reference argument */
#define ULEX_TAG_FUNCTION 1035u  /* kind 11, counted: a script's function as a value */

#define ULEX_KIND(tag) ((tag)&0xffu)

typedef struct ulex_string ulex_string;
typedef struct ulex_array ulex_array;
typedef struct ulex_resource ulex_resource;
typedef struct ulex_function ulex_function; /* the host's own; modules pass it on as it is */
typedef struct ulex_value ulex_value;

struct ulex_value {
    union {
        int64_t lval;
        double dval;
        ulex_string *str;
        ulex_array *arr;
        ulex_resource *res;
        ulex_value *ref; /* the caller's variable, for ULEX_TAG_REFERENCE */
        ulex_function *fn;
    } value;
    uint32_t type_info;
    uint32_t reserved;
};

/* Strings are counted and immutable once shared; bytes are NUL-terminated
 * for convenience but may contain NUL. */
struct ulex_string {
    uint32_t refcount;
    uint32_t flags;
    size_t len;
    char val[1];
};

/* A resource is a kind id, the module's pointer and a count of the values
 * that hold it. kind is -1 once the resource has been destroyed. */
struct ulex_resource {
    uint32_t refcount;
    int32_t id;
    int32_t kind;
    int32_t reserved;
    void *ptr;
};

static inline uint32_t ulex_type(const ulex_value *v) { return v->type_info; }
static inline void ulex_set_null(ulex_value *v) { v->type_info = ULEX_TAG_NULL; }
static inline void ulex_set_false(ulex_value *v) { v->type_info = ULEX_TAG_FALSE; }
static inline void ulex_set_true(ulex_value *v) { v->type_info = ULEX_TAG_TRUE; }
static inline void ulex_set_bool(ulex_value *v, int b) {
    v->type_info = b ? ULEX_TAG_TRUE : ULEX_TAG_FALSE;
}
static inline void ulex_set_long(ulex_value *v, int64_t n) {
    v->value.lval = n;
    v->type_info = ULEX_TAG_LONG;
}
/* Stores r into v, handing over one reference the caller holds. */
static inline void ulex_set_resource(ulex_value *v, ulex_resource *r) {
    v->value.res = r;
    v->type_info = ULEX_TAG_RESOURCE;
}

/* ---- the call frame ------------------------------------------------------ */
typedef struct ulex_call_frame {
    uint32_t argc;
    uint32_t reserved;
    ulex_value *args;
} ulex_call_frame;

/* A handler gets the frame of the call in progress and the value that
 * receives its result, which starts as null. */
typedef void (*ulex_handler)(ulex_call_frame *frame, ulex_value *return_value);

/* ---- the module record ---------------------------------------------------- */
typedef struct ulex_arg_info {
    union {
        const char *name;            /* argument entry: its name, or null */
        uintptr_t required_num_args; /* header entry: all bits set when not declared */
    };
    const char *class_name;
    uint8_t type_hint;
    uint8_t pass_by_reference; /* header entry: returns by reference */
    uint8_t allow_null;
    uint8_t is_variadic;
    uint32_t gap;
} ulex_arg_info;

typedef struct ulex_function_entry {
    const char *name;
    ulex_handler handler;
    const ulex_arg_info *arg_info; /* header entry, then one entry per argument */
    uint32_t num_args;             /* entries after the header; all bits set without a record */
    uint32_t flags;
} ulex_function_entry;

typedef struct ulex_module_entry ulex_module_entry;
struct ulex_module_entry {
    uint16_t size;
    uint16_t gap0;
    uint32_t api_no;
    uint8_t debug;
    uint8_t thread_safe;
    uint8_t gap1[6];
    const void *settings;
    const void *deps; /* null, or the names (const char *) of modules to start first, null last */
    const char *name;
    const ulex_function_entry *functions;
    int (*startup)(int module_kind, int module_number);
    int (*shutdown)(int module_kind, int module_number);
    int (*request_startup)(int module_kind, int module_number);
    int (*request_shutdown)(int module_kind, int module_number);
    void (*info)(ulex_module_entry *module);
    const char *version;
    uint64_t globals_size;
    void *globals_slot;
    void (*globals_ctor)(void *block);
    void (*globals_dtor)(void *block);
    int (*post_deactivate)(void);
    int32_t started;
    uint8_t module_kind;
    uint8_t gap2[3];
    void *handle;
    int32_t module_number;
    uint32_t gap3;
    const char *build_id;
};

/* The one symbol a module exports. */
typedef ulex_module_entry *(*ulex_get_module_fn)(void);
#define ULEX_GET_MODULE_SYMBOL "get_module"

/* ---- host operations ------------------------------------------------------ */
#define ULEX_SEVERITY_ERROR 1
#define ULEX_SEVERITY_WARNING 2
#define ULEX_SEVERITY_NOTICE 8

#define ULEX_CONST_CS 1         /* case-sensitive name */
#define ULEX_CONST_PERSISTENT 2 /* survives the end of the request */

/* Parameter parsing. Letters: l int64_t*; s char** and size_t*; b uint8_t*;
 * r, z, a ulex_value**; "/" after a letter separates the value first (for a
 * by-reference argument, writes reach the caller); "|" starts the optional
 * letters; "!" after r also takes null. Returns 0, or -1 after reporting.
 * The host keeps its reading of a type-spec by the text's address, so the
 * text must not change while the process runs: pass a string literal. */
int moru_parse_parameters(uint32_t argc, const char *type_spec, ...);

/* Reports a diagnostic at the current script position; docref is unused. */
void ulex_error_docref0(const char *docref, int severity, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

typedef struct ulex_constant {
    ulex_value value;
    ulex_string *name; /* the host owns it once registered */
    uint32_t flags;
    int32_t module_number;
} ulex_constant;

int moru_register_long_constant(const char *name, size_t len, int64_t value, int flags,
                                int module_number);
/* Takes over the record's value and name; returns -1 for a duplicate. */
int moru_register_constant(ulex_constant *c);
/* Is a constant of this name visible in the current request? */
int moru_constant_exists(const char *name, size_t len);

typedef void (*ulex_resource_dtor)(ulex_resource *res);
int moru_register_list_destructors_ex(ulex_resource_dtor dtor, ulex_resource_dtor persistent_dtor,
                                      const char *kind_name, int module_number);
/* A new resource of the current request, holding one reference. */
ulex_resource *moru_register_resource(void *ptr, int kind);
/* The resource's pointer, or null after reporting a resource of another kind
 * or one already destroyed. */
void *moru_fetch_resource(ulex_resource *res, const char *kind_name, int kind);
/* Destroys the resource now; values that hold it then hold a dead resource. */
int moru_list_delete(ulex_resource *res);
/* One more reference, for a further value that will hold the resource. */
void moru_resource_addref(ulex_resource *res);

/* Host strings. persistent strings outlive the request. */
ulex_string *moru_string_new(const char *bytes, size_t len, int persistent);
/* v becomes a new string holding a copy of the bytes. */
void moru_value_set_string(ulex_value *v, const char *bytes, size_t len);
/* dst becomes another holder of src's value (dst is overwritten, not released). */
void moru_value_copy(ulex_value *dst, const ulex_value *src);
/* Drops v's value (freed when nothing else holds it); v becomes null. */
void moru_value_release(ulex_value *v);
/* In place, by the host's integer conversion. */
void moru_convert_to_integer(ulex_value *v);

/* Arrays: ordered, integer and string keys. */
int moru_new_array(ulex_value *v, uint32_t size_hint);
int moru_array_add_long(ulex_value *array, const char *key, size_t key_len, int64_t n);
ulex_value *moru_hash_str_find(const ulex_array *array, const char *key, size_t key_len);

/* Request memory: freed by the module, checked for leaks at request end. */
void *moru_request_alloc(size_t size);
void moru_request_free(void *block);

/* The information listing. */
void ulex_info_print_table_start(void);
void ulex_info_print_table_header(int num_cols, ...);
void ulex_info_print_table_row(int num_cols, ...);
void ulex_info_print_table_end(void);

/* Bounded, always NUL-terminated. */
int ap_ulex_snprintf(char *buf, size_t len, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
size_t ulex_strlcpy(char *dst, const char *src, size_t size);

/* Per-thread storage: a block of the given size on every thread, made by
 * ctor when the thread first runs a request. Returns the slot id (from 1). */
typedef void (*ulex_thread_ctor)(void *block);
typedef void (*ulex_thread_dtor)(void *block);
int moru_thread_slot_allocate(int *slot_id, size_t size, ulex_thread_ctor ctor,
                              ulex_thread_dtor dtor);
/* The calling thread's block table; a slot's block is at index id - 1. */
void **moru_thread_storage(void);

#ifdef __cplusplus
}
#endif

/* The layouts the binary interface fixes, checked in C and C++ alike. */
#ifdef __cplusplus
#define ULEX_LAYOUT(cond) static_assert(cond, #cond)
#else
#define ULEX_LAYOUT(cond) _Static_assert(cond, #cond)
#endif
ULEX_LAYOUT(sizeof(ulex_value) == 16);
ULEX_LAYOUT(sizeof(ulex_module_entry) == 168);
ULEX_LAYOUT(offsetof(ulex_module_entry, size) == 0);
ULEX_LAYOUT(offsetof(ulex_module_entry, api_no) == 4);
ULEX_LAYOUT(offsetof(ulex_module_entry, debug) == 8);
ULEX_LAYOUT(offsetof(ulex_module_entry, thread_safe) == 9);
ULEX_LAYOUT(offsetof(ulex_module_entry, settings) == 16);
ULEX_LAYOUT(offsetof(ulex_module_entry, deps) == 24);
ULEX_LAYOUT(offsetof(ulex_module_entry, name) == 32);
ULEX_LAYOUT(offsetof(ulex_module_entry, functions) == 40);
ULEX_LAYOUT(offsetof(ulex_module_entry, startup) == 48);
ULEX_LAYOUT(offsetof(ulex_module_entry, shutdown) == 56);
ULEX_LAYOUT(offsetof(ulex_module_entry, request_startup) == 64);
ULEX_LAYOUT(offsetof(ulex_module_entry, request_shutdown) == 72);
ULEX_LAYOUT(offsetof(ulex_module_entry, info) == 80);
ULEX_LAYOUT(offsetof(ulex_module_entry, version) == 88);
ULEX_LAYOUT(offsetof(ulex_module_entry, globals_size) == 96);
ULEX_LAYOUT(offsetof(ulex_module_entry, globals_slot) == 104);
ULEX_LAYOUT(offsetof(ulex_module_entry, globals_ctor) == 112);
ULEX_LAYOUT(offsetof(ulex_module_entry, globals_dtor) == 120);
ULEX_LAYOUT(offsetof(ulex_module_entry, post_deactivate) == 128);
ULEX_LAYOUT(offsetof(ulex_module_entry, started) == 136);
ULEX_LAYOUT(offsetof(ulex_module_entry, module_kind) == 140);
ULEX_LAYOUT(offsetof(ulex_module_entry, handle) == 144);
ULEX_LAYOUT(offsetof(ulex_module_entry, module_number) == 152);
ULEX_LAYOUT(offsetof(ulex_module_entry, build_id) == 160);
ULEX_LAYOUT(sizeof(ulex_function_entry) == 32);
ULEX_LAYOUT(offsetof(ulex_function_entry, name) == 0);
ULEX_LAYOUT(offsetof(ulex_function_entry, handler) == 8);
ULEX_LAYOUT(offsetof(ulex_function_entry, arg_info) == 16);
ULEX_LAYOUT(offsetof(ulex_function_entry, num_args) == 24);
ULEX_LAYOUT(offsetof(ulex_function_entry, flags) == 28);
ULEX_LAYOUT(sizeof(ulex_arg_info) == 24);
ULEX_LAYOUT(offsetof(ulex_arg_info, class_name) == 8);
ULEX_LAYOUT(offsetof(ulex_arg_info, type_hint) == 16);
ULEX_LAYOUT(offsetof(ulex_arg_info, pass_by_reference) == 17);
ULEX_LAYOUT(offsetof(ulex_arg_info, allow_null) == 18);
ULEX_LAYOUT(offsetof(ulex_arg_info, is_variadic) == 19);
#undef ULEX_LAYOUT

#endif
