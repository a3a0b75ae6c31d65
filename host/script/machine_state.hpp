// The machine's state, shared by the loop (machine.cpp) and its cold paths
// (names_and_calls.cpp): the value stack, the frames, the element
// parameters' paths, and the inline steps the loop takes on every operation.
#pragma once

#include "builtins.hpp"
#include "code.hpp"
#include "machine.hpp"
#include "operators.hpp"
#include "parser.hpp"
#include "script_output.hpp"
#include "script_value.hpp"

#include "calls.hpp"
#include "constants.hpp"
#include "diagnostics.hpp"
#include "function_value.hpp"
#include "misfits.hpp"

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <vector>

namespace ulex::script::vm {

// Script calls nest this deep at most; their frames share a stack of at most
// stack_budget values (512 MiB), reserved at once and taken by the pages
// calls reach, so a function with very many variables nests less deep.
inline constexpr size_t max_call_depth = 200000;
inline constexpr size_t stack_budget = size_t{1} << 25;
// A slot whose variable is not declared: no value tag is zero.
inline constexpr uint32_t undeclared = 0;
// A & parameter bound to an element: `value.lval` numbers its path in the
// machine's paths. Plain (no counted payload), so drops pass over it.
inline constexpr uint32_t element_reference = 0xFE;

// Releases inline: a shared payload's count is lowered here, and the engine
// is called only when its last holder lets go. `v` is dead afterwards: it may
// still show the payload it no longer holds.
[[gnu::always_inline]] inline void drop(ulex_value &v) {
    // One test passes over the plain values that most drops see.
    if (v.type_info <= 0xFFu) return;
    with_count(v, [&v](uint32_t &count) {
        if (count > 1)
            --count;
        else
            value_release(v);
    });
}
// A value written field by field (ulex_set_long and its like) copied field by
// field: one wide load of two narrow stores still in flight waits for both to
// land (a store-forwarding stall), and the hot paths read such values at once.
[[gnu::always_inline]] inline void move_fields(ulex_value &dst, const ulex_value &src) {
    dst.value = src.value;
    dst.type_info = src.type_info;
}
// A copy: plain values (no counted payload, so no flags above the kind byte)
// take two moves rather than value_copy's switch.
[[gnu::always_inline]] inline void copy(ulex_value &dst, const ulex_value &src) {
    if (src.type_info <= 0xFFu)
        move_fields(dst, src);
    else
        value_copy(dst, src);
}
inline bool truthy(const ulex_value &v) {
    if (v.type_info == ULEX_TAG_TRUE) return true;
    if (v.type_info == ULEX_TAG_FALSE) return false;
    return value_truthy(v);
}

static_assert(ULEX_TAG_TRUE == ULEX_TAG_FALSE + 1);

// Unmaps the machine's stack.
struct Mapped {
    size_t bytes = 0;
    void operator()(ulex_value *p) const { munmap(p, bytes); }
};

class Machine {
  public:
    Machine(CompiledProgram &program, const std::vector<SourceFile> &files)
        : p_(program), files_(files) {}

    int run(const std::vector<std::string> &args, void (*end)());

    // A call from a built-in (sort's less): the value and its arguments go
    // above everything the stack holds, and a script function runs in a
    // loop of its own, ended by the return from its frame.
    Value call_from_builtin(const ulex_value &f, std::span<const ulex_value> args);
    static Machine *running() { return running_; }

  private:
    struct Frame {
        const FunctionCode *fn; // boundary_ for a call from a built-in
        const uint32_t *ip;
        size_t base;
        size_t paths; // the height of paths_ when the call was made
    };
    // The callers of the running function, room for max_call_depth taken at
    // once (untouched pages cost nothing): every call checks the depth before
    // it pushes, so a push is a store with no capacity check.
    class Frames {
      public:
        size_t size() const { return static_cast<size_t>(top_ - all_.get()); }
        bool empty() const { return top_ == all_.get(); }
        void push_back(const Frame &f) { *top_++ = f; }
        const Frame &back() const { return top_[-1]; }
        void pop_back() { --top_; }
        void resize(size_t smaller) { top_ = all_.get() + smaller; }
        const Frame &operator[](size_t i) const { return all_[i]; }

      private:
        std::unique_ptr<Frame[]> all_ = std::make_unique_for_overwrite<Frame[]>(max_call_depth);
        Frame *top_ = all_.get();
    };
    // A try block being run: where an error unwinds to.
    struct Handler {
        size_t frames; // frames_'s height when the block began
        const FunctionCode *fn;
        size_t base, sp, paths;
        const uint32_t *target;
        unsigned level; // the loop (of the run, or of a call from a built-in) the block is in
    };
    // Where the loop goes on after a catch: the loop's own registers are not
    // passed by reference, which would keep them out of registers.
    struct Resume {
        const FunctionCode *fn;
        ulex_value *base, *sp;
        const uint32_t *ip;
    };

    // Where a & parameter bound to an element leads: from the caller's
    // variable (whose slot never moves) through keys, held here, reached
    // again at each use. The function may change the array by another path
    // (assign the variable, append, remove, sort) and the parameter still
    // means the element at those keys in the array as it is then.
    struct ElementPath {
        ulex_value *root;
        size_t first_key; // in path_keys_
        uint32_t keys;
        const FunctionCode *fn; // whose parameter it is, for errors
        uint32_t param;
    };

    CompiledProgram &p_;
    const std::vector<SourceFile> &files_;
    std::unique_ptr<ulex_value[], Mapped> stack_; // mapped once, never moved
    const ulex_value *stack_end_ = nullptr;       // past the last value a frame may use
    Frames frames_;                               // the callers of the running function
    // The paths of running calls' element parameters, the newest call's last.
    std::vector<ElementPath> paths_;
    std::vector<ulex_value> path_keys_;
    // The caller of a call from a built-in: returning to it ends that call's loop.
    const FunctionCode boundary_ = [] {
        FunctionCode f;
        f.code = {encode(Op::Leave, 0)};
        f.lines = {0};
        return f;
    }();
    std::vector<Handler> handlers_;
    unsigned level_ = 0;               // calls from built-ins running, each in its own loop
    ulex_value *native_top_ = nullptr; // above the running built-in's arguments
    int native_line_ = 0;              // the running built-in's line
    static thread_local Machine *running_;
    size_t top_ = 0;      // the stack's height when an error unwinds
    int located_ = 0;     // the line last given to diagnostics; only this run sets it
    int failed_line_ = 0; // where an exception other than a script error left execute()

    // Top down, as the values were made.
    void release_all() {
        while (top_ > 0) value_release(stack_[--top_]);
        release_paths(0);
    }
    void release_paths(size_t height) {
        if (paths_.size() <= height) return;
        size_t first = paths_[height].first_key;
        while (path_keys_.size() > first) {
            value_release(path_keys_.back());
            path_keys_.pop_back();
        }
        paths_.resize(height);
    }

    // The line diagnostics name from now on (module calls, built-ins and
    // appends may raise warnings): the file of a program line and the line
    // within it.
    void locate(int line) {
        if (line == located_) return;
        const SourceFile &f = file_of(files_, line);
        set_location(f.name.c_str(), line - f.first_line + 1);
        located_ = line;
    }

    [[noreturn]] static void fail(int line, std::string message) {
        throw ScriptError{line, std::move(message)};
    }

    // ---- names -----------------------------------------------------------------

    // The slot of the variable a name means here, a & parameter's own; null
    // when none holds a value.
    ulex_value *variable(NameSite &site, ulex_value *base);
    // The same through a & parameter to what it stands for, to be written.
    ulex_value *declared(NameSite &site, ulex_value *base, int line);
    // A variable's value, or what the & parameter in it stands for: an
    // element parameter's element is inserted to be written, and is null when
    // missing for a read (`out` then gets null).
    ulex_value *target(ulex_value &v, bool write, int line) {
        if (v.type_info == ULEX_TAG_REFERENCE) return v.value.ref;
        if (v.type_info != element_reference) return &v;
        return reach(v, write, line);
    }
    [[gnu::noinline]] ulex_value *reach(const ulex_value &v, bool write, int line);
    [[noreturn]] static void lost(const ElementPath &path, int line);
    // The value of the & parameter in `slot`, into `out`.
    void read_reference(ulex_value &slot, ulex_value &out, int line);

    static const ulex_value *constant(NameSite &site);

    bool is_function(std::string_view name) const;

    // A name without a variable holding a value: a constant, or an error.
    void read_name(NameSite &site, ulex_value *base, ulex_value &out, int line);

    ulex_value &assigned(NameSite &site, ulex_value *base, int line);

    // ---- places: keys from a variable to an element ---------------------------

    static std::string key_text(const ArrayKey &key);

    // Follows keys from a variable's slot, separating each array on the way so
    // a write lands in this variable's own copy. The last key's element is
    // inserted as null when missing if `insert_last`; other missing keys are
    // errors. `visit` sees every slot the walk goes through.
    template <class Visit>
    static ulex_value *walk(ulex_value *slot, const ulex_value *keys, uint32_t count,
                            bool insert_last, int line, Visit visit);
    static ulex_value *walk(ulex_value *slot, const ulex_value *keys, uint32_t count,
                            bool insert_last, int line);

    // a[k]... = v and a[] = v; the value lies under the keys (above them for op=).
    void set_index(PlaceSite &place, ulex_value *base, ulex_value *keys, int line);

    // An integer key's element of a list held only by this variable takes the
    // value where it is, with nothing to separate or insert; false otherwise.
    [[gnu::always_inline]] static bool write_list_element(ulex_value &array, const ulex_value &key,
                                                          ulex_value &value) {
        if (array.type_info != ULEX_TAG_ARRAY || array.value.arr->refcount != 1 ||
            key.type_info != ULEX_TAG_LONG)
            return false;
        ulex_value *element = array_list_slot(array.value.arr, key.value.lval);
        if (!element) return false;
        drop(*element);
        move_fields(*element, value);
        ulex_set_null(&value);
        return true;
    }

    // The array of a one-key place `a[k]` whose variable's slot the compiler
    // knew, when it holds an array and k is an integer or a string: the
    // element is then reached in place, with no holder of the array made and
    // no name resolved. Null for the general path, which decides the rest.
    [[gnu::always_inline]] ulex_value *direct_array(const PlaceSite &place, ulex_value *base,
                                                    const ulex_value &key) {
        if (place.keys != 1 || place.append || place.direct == no_slot) return nullptr;
        ulex_value *slot = place.direct_global ? &stack_[place.direct] : &base[place.direct];
        if (slot->type_info != ULEX_TAG_ARRAY ||
            (key.type_info != ULEX_TAG_LONG && key.type_info != ULEX_TAG_STRING))
            return nullptr;
        return slot;
    }
    // An integer or a string value as an array key.
    [[gnu::always_inline]] static ArrayKey array_key(const ulex_value &key) {
        if (key.type_info == ULEX_TAG_LONG) return ArrayKey{true, key.value.lval, {}};
        return ArrayKey{false, 0, {key.value.str->val, key.value.str->len}};
    }

    [[gnu::noinline]] void read_place(PlaceSite &place, ulex_value *base, ulex_value *sp,
                                      const uint32_t *at, const FunctionCode &fn);
    [[gnu::noinline]] ulex_value *write_place(PlaceSite &place, ulex_value *base, ulex_value *sp,
                                              const uint32_t *at, const FunctionCode &fn);
    static int line_at(const FunctionCode &fn, const uint32_t *at) {
        return fn.lines[static_cast<size_t>(at - fn.code.data())];
    }

    // The element a[k]... reads as (null when a key is missing), for a[k] op= v.
    Value get_index(PlaceSite &place, ulex_value *base, const ulex_value *keys, int line);

    // ---- operators -------------------------------------------------------------

    // `x .. y` appends to x's string where it lies when nothing else holds it:
    // a string made by the expression, or the variable that the store fused
    // with `at` puts the result back into (`s = s .. y`), held only by it and
    // the operand. A string grown by n appends then takes time linear in n.
    // False for the general path.
    static bool concat_in_place(ulex_value *top, const uint32_t *at, ulex_value *base, int line);

    // The fused `v = v .. w` and `v = v .. 5`: appends to v's string in place
    // when v alone holds it; the result into `out`. False for the general path.
    static bool fused_append(const uint32_t *at, ulex_value *base, ulex_value &out, int line);

    // name ..= v: a string no other value shares takes the text where it is.
    void append_text(NameSite &site, ulex_value *base, ulex_value &tail, int line);

    // A fused operation the integer path did not decide: its operands read as a
    // name would be, at their own lines, then the general operator; the result into `out`.
    void fused(BinaryOp op, const uint32_t *at, ulex_value *base, const FunctionCode &fn,
               ulex_value &out);

    // The two operands on top of the stack become the result, in the lower
    // one; `at` is the operation.
    static void apply(BinaryOp op, ulex_value *top, const uint32_t *at, ulex_value *base, int line);

    // An array's element of an integer key into `out` (null when missing).
    [[gnu::always_inline]] static void element_of(const ulex_array *a, int64_t k, ulex_value &out) {
        const ulex_value *e = array_list_slot(a, k);
        if (!e) e = array_find(a, ArrayKey{true, k, {}});
        if (e)
            copy(out, *e);
        else
            ulex_set_null(&out);
    }

    // A variable's element, the key on the stack replaced by it: an integer
    // key of an array is looked up in place, without a holder of the array.
    [[gnu::always_inline]] inline void index_variable(const ulex_value &subject, uint32_t site,
                                                      ulex_value *base, ulex_value &key,
                                                      const uint32_t *at, const FunctionCode &fn) {
        if (subject.type_info == ULEX_TAG_ARRAY && key.type_info == ULEX_TAG_LONG)
            return element_of(subject.value.arr, key.value.lval, key);
        int line = line_at(fn, at);
        Value read;
        if (subject.type_info == undeclared)
            read_name(p_.names[site], base, read.raw(), line);
        else
            read = Value::copy_of(subject);
        Value taken = Value::adopt(key); // released if the index fails
        key = index(read.raw(), taken.raw(), line).release();
    }

    // The same with the key in a variable: words are the subject's name site,
    // the key's slot and the key's name site; the element goes into `out`.
    [[gnu::always_inline]] inline void index_by_local(const ulex_value &subject,
                                                      const uint32_t *words, ulex_value *base,
                                                      ulex_value &out, const uint32_t *at,
                                                      const FunctionCode &fn) {
        const ulex_value &key = base[words[1]];
        if (subject.type_info == ULEX_TAG_ARRAY && key.type_info == ULEX_TAG_LONG)
            return element_of(subject.value.arr, key.value.lval, out);
        if (key.type_info == undeclared)
            read_name(p_.names[words[2]], base, out, line_at(fn, at));
        else
            value_copy(out, key);
        index_variable(subject, words[0], base, out, at, fn);
    }

    // ---- calls -----------------------------------------------------------------

    // A stop signal ends the run: no try catches it.
    [[noreturn]] static void interrupted(int line) {
        throw ScriptError{line, "interrupted", {}, false};
    }

    // The name's checks that come before its arguments run.
    void check_callee(CallSite &site, ulex_value *base, int line);
    // The same, made once for a quiet site until a registration changes the bindings.
    [[gnu::always_inline]] void check_site(CallSite &site, ulex_value *base, const FunctionCode &fn,
                                           const uint32_t *at) {
        uint64_t now = binding_generation();
        if (site.quiet && site.checked == now) return;
        check_callee(site, base, line_at(fn, at));
        site.checked = now;
    }

    // The slot of a by-reference argument, made (null) when no variable has the
    // name, and the element its keys lead to, inserted when missing.
    void make_place(CallSite &site, const RefArg &ref, ulex_value *base, ulex_value *keys,
                    int line);

    // Whether make_place has nothing to do: the argument is a variable that
    // holds a value and stands for no element.
    bool is_bound_variable(const RefArg &ref, ulex_value *base) {
        if (ref.keys != 0 || !ref.is_place) return false;
        const ulex_value *v = variable(p_.names[ref.name_site], base);
        return v && v->type_info != element_reference;
    }
    // The by-reference positions of a call whose & arguments are all such
    // variables take their places at once, as bind_places and bind_paths
    // would; false, with nothing of worth done, for any other call.
    bool bind_variables(CallSite &site, ulex_value *base, ulex_value *args) {
        if (site.ref_keys != 0) return false;
        for (const RefArg &ref : p_.refs_of(site)) {
            ulex_value *v = variable(p_.names[ref.name_site], base);
            if (!v || v->type_info == element_reference) return false;
            args[ref.position].value.ref = v->type_info == ULEX_TAG_REFERENCE ? v->value.ref : v;
            args[ref.position].type_info = ULEX_TAG_REFERENCE;
        }
        return true;
    }

    // The by-reference positions take the places of their variables. A
    // handler may write them in any order; writing one whose value holds
    // another's place would free that place under it.
    void bind_places(CallSite &site, ulex_value *base, ulex_value *args, int line);

    // A script function's element arguments, once bound, become paths from
    // the caller's variable (an element parameter passed on extends its own
    // path), so that the callee's writes reach the element wherever the array
    // is by then. The keys then leave the stack.
    void bind_paths(CallSite &site, ulex_value *base, ulex_value *args, const FunctionCode &callee);
    // One of them: `arg` becomes the path from `var` through the keys, which
    // leave the stack for the path.
    void bind_path(ulex_value *var, ulex_value *keys, const RefArg &ref, const FunctionCode *callee,
                   ulex_value &arg);

    // A built-in's call: its argument count checked against its row, and a
    // misfit, as a module function's, a warning with a null result.
    void call_builtin(CallSite &site, ulex_value *base, ulex_value *args, int line);

    void warn(int line, const std::string &message);

    // The routine on its arguments; their count checked against its row, and
    // a misfit, as a module function's, a warning with a null result. The
    // arguments and `extra` values after them go; the result takes args[0].
    [[gnu::always_inline]] void invoke_builtin(const BuiltinRow &row, ulex_value *args,
                                               uint32_t argc, uint32_t extra, int line);

    // A module function on its arguments, as invoke_builtin a built-in; the
    // host's call frame does the rest. Inline: the loop's module calls take
    // no call of their own before the handler.
    [[gnu::always_inline]] void invoke_module(const Function &module, ulex_value *args,
                                              uint32_t argc, uint32_t extra, int line);
    // The same, its result left in the free slot above the `extra` values, so
    // that a call made as a statement drops it where it is, with no move.
    [[gnu::always_inline]] ulex_value &call_native(const Function &module, ulex_value *args,
                                                   uint32_t argc, uint32_t extra, int line);

    // ---- function values -------------------------------------------------------

    [[noreturn]] void not_callable(const ulex_value &v, const CallSite *site, int line);
    // A script function's argument count, and the by-reference arguments a
    // call through a value gives: those of its arguments that are variables
    // or elements (`site` null: none), each bound then to its place, a
    // script function's element parameter as a path. The keys leave the
    // stack for a script function; the others' call releases them.
    void check_arguments(const Callable &c, uint32_t argc, const CallSite *site, int line);
    void bind_references(const Callable &c, const CallSite &site, ulex_value *base,
                         ulex_value *args, int line);

    // Calls the function value in callee[0] with the argc arguments after it.
    // A script function's frame is made there (the arguments moved down over
    // the value, its captured values after them), `caller` (when given) is
    // pushed, and its code is returned for the loop to run; any other
    // function is called at once, its result in callee[0], and null is returned.
    [[gnu::always_inline]] const FunctionCode *call_value(ulex_value *callee, uint32_t argc,
                                                          const CallSite *site, ulex_value *base,
                                                          int line, const Frame *caller) {
        if (callee->type_info != ULEX_TAG_FUNCTION) not_callable(*callee, site, line);
        const Callable &c = callable(*callee);
        if (!plain_script(c, argc) || (site && site->ref_keys != 0))
            return call_value_checked(c, callee, argc, site, base, line, caller);
        return enter(c, callee, argc, line, caller);
    }
    static const Callable &callable(const ulex_value &f) {
        return *static_cast<const Callable *>(f.value.fn->callee);
    }
    // A script function given all its arguments, none of them by reference.
    static bool plain_script(const Callable &c, uint32_t argc) {
        return c.target == CallSite::Target::ScriptFn && !c.references && argc == c.params;
    }
    static bool plain_script(const ulex_value &f, const CallSite &site) {
        return f.type_info == ULEX_TAG_FUNCTION && plain_script(callable(f), site.argc) &&
               site.ref_keys == 0;
    }
    const FunctionCode *call_value_checked(const Callable &c, ulex_value *callee, uint32_t argc,
                                           const CallSite *site, ulex_value *base, int line,
                                           const Frame *caller);
    [[gnu::always_inline]] const FunctionCode *enter(const Callable &c, ulex_value *callee,
                                                     uint32_t argc, int line, const Frame *caller) {
        ulex_function *f = callee->value.fn;
        const FunctionCode &code = room_for(c, callee, line);
        for (uint32_t i = 0; i < argc; ++i) move_fields(callee[i], callee[i + 1]);
        callee[argc].type_info = undeclared;
        fill_frame(*f, code, callee, argc);
        if (f->refcount > 1)
            --f->refcount;
        else
            function_release(f);
        if (caller) frames_.push_back(*caller);
        return &code;
    }
    // The code of c's function, when its frame fits at `base`; an error otherwise.
    [[gnu::always_inline]] const FunctionCode &room_for(const Callable &c, const ulex_value *base,
                                                        int line) {
        const FunctionCode &code = p_.functions[c.function];
        if (frames_.size() >= max_call_depth ||
            static_cast<size_t>(stack_end_ - base) < code.slots + code.max_stack)
            fail(line, "call depth limit exceeded in " + c.name + "()");
        return code;
    }
    // A frame at `base` holding its argc arguments takes f's captured values
    // after them; its other variables are undeclared.
    [[gnu::always_inline]] static void fill_frame(ulex_function &f, const FunctionCode &code,
                                                  ulex_value *base, uint32_t argc) {
        for (uint32_t i = 0; i < f.count; ++i) value_copy(base[argc + i], f.captured()[i]);
        for (uint32_t i = argc + f.count; i < code.slots; ++i) base[i].type_info = undeclared;
    }
    // CallValue's work, out of the loop: a script function's frame is made
    // for the loop to push and enter, any other function called.
    [[gnu::noinline]] const FunctionCode *call_through(const CallSite &site, ulex_value *callee,
                                                       ulex_value *base, const FunctionCode &fn,
                                                       const uint32_t *at);

    // fn (...) { ... } as the expression runs: the captured values, on the
    // stack, move into the new value.
    static void make_closure(const Callable &c, ulex_value *&sp) {
        ulex_function *f = function_new(&c, c.label, c.captures);
        sp -= c.captures;
        for (uint32_t i = 0; i < c.captures; ++i) move_fields(f->captured()[i], sp[i]);
        value_set_function(*sp++, f);
    }

    // ---- counted loops and characters ----------------------------------------

    // range(...)'s arguments, read by range()'s own rules, into the hidden
    // slots: the next value, the step and how many are left. Arguments that
    // do not fit warn as range() does, and the loop runs no time.
    void start_range(ulex_value *hidden, ulex_value *args, uint32_t argc, int line);
    // The next value into the loop's variable; false, the variable cleared
    // as a scope's end clears it, when none is left.
    [[gnu::always_inline]] static bool next_in_range(ulex_value *hidden, ulex_value &variable) {
        drop(variable);
        if (hidden[2].value.lval == 0) {
            variable.type_info = undeclared;
            return false;
        }
        hidden[2].value.lval =
            static_cast<int64_t>(static_cast<uint64_t>(hidden[2].value.lval) - 1);
        ulex_set_long(&variable, hidden[0].value.lval);
        hidden[0].value.lval = static_cast<int64_t>(static_cast<uint64_t>(hidden[0].value.lval) +
                                                    static_cast<uint64_t>(hidden[1].value.lval));
        return true;
    }
    // for ch in s: the next character into `value` (its number into `key`),
    // the hidden slots holding the string, the byte it starts at and the
    // characters so far. False at the end.
    static bool next_character(ulex_value *hidden, ulex_value *base, uint32_t key, uint32_t value);

    // ---- errors a try catches --------------------------------------------------

    Value error_array(const ScriptError &e) const;
    // When a try block of this loop is running, the error unwinds to it: the
    // stack, the frames, the element paths and the handlers above go, and
    // the error array is pushed where its catch begins. False when none
    // catches it.
    bool catch_error(const ScriptError &e, ulex_value *sp, Resume &resume);
    // An error leaving the loop: the run's top level leaves the stack to
    // release_all; a call from a built-in releases its own part, and its try
    // blocks.
    void leave(size_t entry_frames, ulex_value *entry, ulex_value *sp, int line);

    // ---- the loop --------------------------------------------------------------

    // A condition's truth; the value goes.
    static bool take_truth(ulex_value &v) {
        bool t = truthy(v);
        drop(v);
        return t;
    }

    // -v or ~v of the value on top of the stack, in its place.
    static void unary_on_top(Op op, ulex_value *sp, int line) {
        Value r = unary(op, sp[-1], line);
        drop(sp[-1]);
        sp[-1] = r.release();
    }

    // Runs fn's frame at base, and the calls it makes, to its return: the
    // run's top level, or a call from a built-in (whose frame then sits on
    // boundary_'s, and whose result is left at base).
    void execute(const FunctionCode *fn, ulex_value *base, ulex_value *sp);
};
// The look-ups of a name that the loop and its stores take inline.
// The slot of the variable a name means here, a & parameter's own; null
// when none holds a value.
inline ulex_value *Machine::variable(NameSite &site, ulex_value *base) {
    for (uint32_t slot : site.slots)
        if (base[slot].type_info != undeclared) return &base[slot];
    if (site.global != no_slot && stack_[site.global].type_info != undeclared)
        return &stack_[site.global];
    return nullptr;
}

// The same through a & parameter to what it stands for, to be written.
inline ulex_value *Machine::declared(NameSite &site, ulex_value *base, int line) {
    ulex_value *v = variable(site, base);
    return v ? target(*v, true, line) : nullptr;
}

[[gnu::always_inline]] inline ulex_value &Machine::assigned(NameSite &site, ulex_value *base,
                                                            int line) {
    if (ulex_value *v = declared(site, base, line)) return *v;
    fail(line, "assignment to undeclared variable " + quoted(site.name) + " (declare it with let)");
}

// Every built-in call ends here, by name or through a value.
inline void Machine::invoke_builtin(const BuiltinRow &row, ulex_value *args, uint32_t argc,
                                    uint32_t extra, int line) {
    ulex_value result;
    ulex_set_null(&result);
    if (!row.takes(argc)) {
        warn(line,
             std::string(row.name) + "(): " +
                 count_misfit(row.min_args,
                              row.max_args == BuiltinRow::any ? SIZE_MAX : row.max_args, argc));
    } else {
        locate(line); // for what the routine reports itself
        native_top_ = args + argc + extra;
        native_line_ = line;
        try {
            result = row.fn(Args(args, argc)).release();
        } catch (BuiltinWarning &warning) {
            warn(line, std::string(row.name) + "(): " + warning.message);
            result = warning.result.release();
        } catch (BuiltinError &error) {
            throw ScriptError{line, std::move(error.message), std::move(error.value)};
        }
    }
    for (ulex_value *v = args, *end = args + argc + extra; v != end; ++v) drop(*v);
    move_fields(args[0], result);
}

inline ulex_value &Machine::call_native(const Function &module, ulex_value *args, uint32_t argc,
                                        uint32_t extra, int line) {
    locate(line);
    // The stack above its top is free while the module runs (no module call
    // runs script code), and one value past the end is always there.
    ulex_value *end = args + argc + extra;
    ulex_set_null(end);
    flush_pending_output(); // what print holds reaches the terminal before the module writes
    call_outermost(module, args, argc, *end);
    for (ulex_value *v = args; v != end; ++v) drop(*v);
    return *end;
}

inline void Machine::invoke_module(const Function &module, ulex_value *args, uint32_t argc,
                                   uint32_t extra, int line) {
    move_fields(args[0], call_native(module, args, argc, extra, line));
}

} // namespace ulex::script::vm
