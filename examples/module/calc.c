/* calc: a small ulex module in C. It shows what every module has: handlers
 * that parse their arguments with moru_parse_parameters, a function table
 * (with an argument-info record for the one by-reference argument), and the
 * module record that get_module hands the host. */
#include <ulex/ulex.h>

#include <string.h>

/* calc_add(a, b): their sum, wrapping in 64 bits as the script language does. */
static void calc_add(ulex_call_frame *frame, ulex_value *result) {
    int64_t a = 0, b = 0;
    if (moru_parse_parameters(frame->argc, "ll", &a, &b) == -1) return;
    ulex_set_long(result, (int64_t)((uint64_t)a + (uint64_t)b));
}

/* calc_divmod(a, b, &remainder): the quotient, rounded toward zero; the
 * remainder goes into the caller's variable. False and a warning for b = 0. */
static void calc_divmod(ulex_call_frame *frame, ulex_value *result) {
    int64_t a = 0, b = 0;
    ulex_value *remainder = NULL;
    if (moru_parse_parameters(frame->argc, "llz", &a, &b, &remainder) == -1) return;
    if (b == 0 || (a == INT64_MIN && b == -1)) {
        ulex_error_docref0(NULL, ULEX_SEVERITY_WARNING, "cannot divide %lld by %lld", (long long)a,
                           (long long)b);
        ulex_set_false(result);
        return;
    }
    moru_value_release(remainder);
    ulex_set_long(remainder, a % b);
    ulex_set_long(result, a / b);
}

/* calc_greet(name): "hello, NAME", any bytes and any length. */
static void calc_greet(ulex_call_frame *frame, ulex_value *result) {
    static const char hello[] = "hello, ";
    char *name = NULL;
    size_t len = 0;
    if (moru_parse_parameters(frame->argc, "s", &name, &len) == -1) return;
    /* Request memory: the host reports a block not freed by the request's end. */
    char *text = moru_request_alloc(sizeof hello - 1 + len);
    memcpy(text, hello, sizeof hello - 1);
    memcpy(text + sizeof hello - 1, name, len);
    moru_value_set_string(result, text, sizeof hello - 1 + len);
    moru_request_free(text);
}

/* The header entry, then one entry per argument: the third is by reference. */
static const ulex_arg_info divmod_args[] = {
    {{.required_num_args = 3}, NULL, 0, 0, 0, 0, 0},
    {{.name = "a"}, NULL, 0, 0, 0, 0, 0},
    {{.name = "b"}, NULL, 0, 0, 0, 0, 0},
    {{.name = "remainder"}, NULL, 0, 1, 0, 0, 0},
};

/* A function without an argument-info record takes everything by value. */
static const ulex_function_entry functions[] = {
    {"calc_add", calc_add, NULL, UINT32_MAX, 0},
    {"calc_divmod", calc_divmod, divmod_args, 3, 0},
    {"calc_greet", calc_greet, NULL, UINT32_MAX, 0},
    {NULL, NULL, NULL, 0, 0},
};

static void calc_info(ulex_module_entry *module) {
    (void)module;
    ulex_info_print_table_start();
    ulex_info_print_table_header(2, "calc support", "enabled");
    ulex_info_print_table_end();
}

/* The fields after version are the host's, or unused here. */
static ulex_module_entry calc_module = {
    .size = sizeof(ulex_module_entry),
    .api_no = ULEX_API_NO,
    .thread_safe = 1,
    .name = "calc",
    .functions = functions,
    .info = calc_info,
    .version = "0.1.0",
    .build_id = ULEX_BUILD_ID,
};

__attribute__((visibility("default"))) ulex_module_entry *get_module(void) { return &calc_module; }
