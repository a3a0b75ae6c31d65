// The virtual machine: a stack machine over the compiled program. Each call
// of a script function is a frame on its own frame stack (the C stack does not
// grow with script recursion); a frame's variables are the slots at its base,
// its operands above them. Module calls take their arguments in place from the
// stack. Values follow the engine's copy-on-write rules: a write through a
// variable or an element separates the array holding it first. The stack is
// made once, as large as the call depth limit lets it grow: a & parameter
// refers to its caller's variable by address, which therefore never moves.
#include "machine.hpp"

#include "builtin_args.hpp"
#include "builtins.hpp"
#include "code.hpp"
#include "compiler.hpp"
#include "operators.hpp"
#include "parser.hpp"
#include "script_value.hpp"
#include "utf8.hpp"

#include "calls.hpp"
#include "constants.hpp"
#include "diagnostics.hpp"
#include "function_value.hpp"
#include "kinds.hpp"
#include "loader.hpp"
#include "misfits.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <string_view>

namespace ulex::script {

volatile std::sig_atomic_t interrupt_requested = 0;

namespace {

constexpr size_t max_call_depth = 1000;
// A slot whose variable is not declared: no value tag is zero.
constexpr uint32_t undeclared = 0;
// A & parameter bound to an element: `value.lval` numbers its path in the
// machine's paths. Plain (no counted payload), so drops pass over it.
constexpr uint32_t element_reference = 0xFE;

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
bool truthy(const ulex_value &v) {
    if (v.type_info == ULEX_TAG_TRUE) return true;
    if (v.type_info == ULEX_TAG_FALSE) return false;
    return value_truthy(v);
}

static_assert(ULEX_TAG_TRUE == ULEX_TAG_FALSE + 1);

class Machine {
  public:
    Machine(CompiledProgram &program, const std::vector<SourceFile> &files)
        : p_(program), files_(files) {}

    int run(const std::vector<std::string> &args, void (*end)()) {
        const FunctionCode &top = p_.functions[0];
        size_t frame = 0;
        for (const FunctionCode &f : p_.functions)
            frame = std::max<size_t>(frame, f.slots + f.max_stack);
        // calloc: the pages of a large stack are only taken as calls reach them.
        size_t size = top.slots + top.max_stack + max_call_depth * frame + 1;
        stack_.reset(static_cast<ulex_value *>(std::calloc(size, sizeof(ulex_value))));
        if (!stack_) throw std::bad_alloc();
        for (uint32_t i = 0; i < top.slots; ++i) stack_[i].type_info = undeclared;
        Value argv = Value::new_array();
        for (const std::string &a : args) {
            Value s = Value::string(a);
            array_append(argv.raw(), s.raw());
        }
        stack_[0] = argv.release();
        top_ = top.slots;
        frames_.reserve(64);
        int status = 1;
        Machine *outer = std::exchange(running_, this);
        try {
            execute(&top, stack_.get(), stack_.get() + top.slots);
            status = 0;
        } catch (const ScriptError &e) {
            locate(e.line);
            report_error(e.message);
        } catch (const ExitRequest &e) {
            status = e.code;
        } catch (const std::bad_alloc &) {
            located_ = 0;
            locate(failed_line_);
            report_error("out of memory");
        } catch (...) {
            running_ = outer;
            release_all();
            throw;
        }
        running_ = outer;
        // The request ends while the script's values still hold its resources:
        // they are then destroyed all together rather than one by one as the
        // values go.
        end();
        release_all();
        return status;
    }

    // A call from a built-in (sort's less): the value and its arguments go
    // above everything the stack holds, and a script function runs in a
    // loop of its own, ended by the return from its frame.
    Value call_from_builtin(const ulex_value &f, std::span<const ulex_value> args) {
        ulex_value *callee = native_top_;
        auto argc = static_cast<uint32_t>(args.size());
        if (f.type_info != ULEX_TAG_FUNCTION) not_callable(f, nullptr, native_line_);
        check_arguments(*static_cast<const Callable *>(f.value.fn->callee), argc, nullptr,
                        native_line_);
        value_copy(callee[0], f);
        for (uint32_t i = 0; i < argc; ++i) value_copy(callee[1 + i], args[i]);
        struct Restore {
            Machine &m;
            ulex_value *top;
            int line;
            ~Restore() {
                m.native_top_ = top;
                m.native_line_ = line;
                --m.level_;
            }
        } restore{*this, native_top_, native_line_};
        ++level_;
        const Frame boundary{&boundary_, boundary_.code.data(),
                             static_cast<size_t>(callee - stack_.get()), paths_.size()};
        const FunctionCode *fn =
            call_value(callee, argc, nullptr, nullptr, native_line_, &boundary);
        if (fn) execute(fn, callee, callee + fn->slots);
        return Value::adopt(callee[0]);
    }

    static Machine *running() { return running_; }

  private:
    struct Frame {
        const FunctionCode *fn; // boundary_ for a call from a built-in
        const uint32_t *ip;
        size_t base;
        size_t paths; // the height of paths_ when the call was made
    };
    // A try block being run: where an error unwinds to.
    struct Handler {
        size_t frames; // frames_'s height when the block began
        const FunctionCode *fn;
        size_t base, sp, paths;
        const uint32_t *target;
        unsigned level; // the loop (of the run, or of a call from a built-in) the block is in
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
    struct Free {
        void operator()(ulex_value *p) const { std::free(p); }
    };
    std::unique_ptr<ulex_value[], Free> stack_;
    std::vector<Frame> frames_; // the callers of the running function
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
    ulex_value *variable(NameSite &site, ulex_value *base) {
        for (uint32_t slot : site.slots)
            if (base[slot].type_info != undeclared) return &base[slot];
        if (site.global != no_slot && stack_[site.global].type_info != undeclared)
            return &stack_[site.global];
        return nullptr;
    }
    // The same through a & parameter to what it stands for, to be written.
    ulex_value *declared(NameSite &site, ulex_value *base, int line) {
        ulex_value *v = variable(site, base);
        return v ? target(*v, true, line) : nullptr;
    }
    // A variable's value, or what the & parameter in it stands for: an
    // element parameter's element is inserted to be written, and is null when
    // missing for a read (`out` then gets null).
    ulex_value *target(ulex_value &v, bool write, int line) {
        if (v.type_info == ULEX_TAG_REFERENCE) return v.value.ref;
        if (v.type_info != element_reference) return &v;
        return reach(v, write, line);
    }
    [[gnu::noinline]] ulex_value *reach(const ulex_value &v, bool write, int line) {
        const ElementPath &path = paths_[static_cast<size_t>(v.value.lval)];
        ulex_value *slot = path.root;
        const ulex_value *keys = &path_keys_[path.first_key];
        for (uint32_t i = 0; i < path.keys; ++i) {
            if (slot->type_info != ULEX_TAG_ARRAY) lost(path, line);
            ArrayKey key = key_of(keys[i], line);
            bool last = i + 1 == path.keys;
            if (write && last) return array_lookup_or_insert(*slot, key);
            if (write) value_separate(*slot);
            ulex_value *next = array_find(slot->value.arr, key);
            if (!next) {
                if (last) return nullptr;
                lost(path, line);
            }
            slot = next;
        }
        return slot;
    }
    [[noreturn]] static void lost(const ElementPath &path, int line) {
        fail(line, path.fn->name + "(): & parameter " + quoted(path.fn->param_names[path.param]) +
                       " no longer leads into an array");
    }
    // The value of the & parameter in `slot`, into `out`.
    void read_reference(ulex_value &slot, ulex_value &out, int line) {
        if (const ulex_value *v = target(slot, false, line))
            value_copy(out, *v);
        else
            ulex_set_null(&out);
    }

    static const ulex_value *constant(NameSite &site) {
        uint64_t now = binding_generation();
        if (site.generation != now) {
            site.constant = find_constant(site.name);
            site.generation = now;
        }
        return site.constant;
    }

    bool is_function(std::string_view name) const {
        for (const FunctionCode &f : p_.functions)
            if (!f.name.empty() && f.name == name) return true;
        return find_builtin(name) || find_function(name);
    }

    // A name without a variable holding a value: a constant, or an error.
    void read_name(NameSite &site, ulex_value *base, ulex_value &out, int line) {
        if (ulex_value *v = variable(site, base)) return read_reference(*v, out, line);
        if (const ulex_value *c = constant(site)) return value_copy(out, *c);
        if (is_function(site.name))
            fail(line, "function " + quoted(site.name) + " used as a value; call it with ()");
        fail(line, "unknown name " + quoted(site.name));
    }

    ulex_value &assigned(NameSite &site, ulex_value *base, int line) {
        if (ulex_value *v = declared(site, base, line)) return *v;
        fail(line,
             "assignment to undeclared variable " + quoted(site.name) + " (declare it with let)");
    }

    // ---- places: keys from a variable to an element ---------------------------

    static std::string key_text(const ArrayKey &key) {
        return key.is_int ? std::to_string(key.i) : "\"" + std::string(key.s) + "\"";
    }

    // Follows keys from a variable's slot, separating each array on the way so
    // a write lands in this variable's own copy. The last key's element is
    // inserted as null when missing if `insert_last`; other missing keys are
    // errors. `visit` sees every slot the walk goes through.
    template <class Visit>
    static ulex_value *walk(ulex_value *slot, const ulex_value *keys, uint32_t count,
                            bool insert_last, int line, Visit visit) {
        for (uint32_t i = 0; i < count; ++i) {
            visit(slot);
            if (slot->type_info != ULEX_TAG_ARRAY)
                fail(line, std::string("cannot index ") + value_kind_noun(*slot));
            ArrayKey key = key_of(keys[i], line);
            if (insert_last && i + 1 == count) {
                slot = array_lookup_or_insert(*slot, key);
            } else {
                value_separate(*slot);
                ulex_value *next = array_find(slot->value.arr, key);
                if (!next) fail(line, "undefined key " + key_text(key));
                slot = next;
            }
        }
        return slot;
    }
    static ulex_value *walk(ulex_value *slot, const ulex_value *keys, uint32_t count,
                            bool insert_last, int line) {
        return walk(slot, keys, count, insert_last, line, [](const ulex_value *) {});
    }

    // a[k]... = v and a[] = v; the value lies under the keys (above them for op=).
    void set_index(PlaceSite &place, ulex_value *base, ulex_value *keys, int line) {
        ulex_value &value = place.compound ? keys[place.keys] : keys[-1];
        ulex_value *slot = &assigned(p_.names[place.name_site], base, line);
        if (place.keys == 1 && !place.append && write_list_element(*slot, keys[0], value)) return;
        if (place.append) {
            slot = walk(slot, keys, place.keys, false, line);
            if (slot->type_info != ULEX_TAG_ARRAY)
                fail(line, std::string("cannot append to ") + value_kind_noun(*slot));
            locate(line);
            array_append(*slot, value);
            return;
        }
        slot = walk(slot, keys, place.keys, true, line);
        value_release(*slot);
        *slot = value;
        ulex_set_null(&value);
    }

    // An integer key's element of a list held only by this variable takes the
    // value where it is, with nothing to separate or insert; false otherwise.
    [[gnu::always_inline]] static inline bool
    write_list_element(ulex_value &array, const ulex_value &key, ulex_value &value) {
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

    // The element a[k]... reads as (null when a key is missing), for a[k] op= v.
    Value get_index(PlaceSite &place, ulex_value *base, const ulex_value *keys, int line) {
        Value v = Value::copy_of(assigned(p_.names[place.name_site], base, line));
        for (uint32_t i = 0; i < place.keys; ++i) v = index(v.raw(), keys[i], line);
        return v;
    }

    // ---- operators -------------------------------------------------------------

    // `x .. y` appends to x's string where it lies when nothing else holds it:
    // a string made by the expression, or the variable that the store fused
    // with `at` puts the result back into (`s = s .. y`), held only by it and
    // the operand. A string grown by n appends then takes time linear in n.
    // False for the general path.
    static bool concat_in_place(ulex_value *top, const uint32_t *at, ulex_value *base, int line) {
        ulex_value &left = top[-2];
        if (left.type_info != ULEX_TAG_STRING) return false;
        ulex_string *s = left.value.str;
        ulex_value *variable = nullptr;
        if (s->refcount != 1) {
            if (s->refcount != 2 || then_of(*at) != Then::Store) return false;
            variable = &base[operand(at[width(Op::Concat)])];
            if (variable->type_info != ULEX_TAG_STRING || variable->value.str != s) return false;
        }
        TextBuffer right_text;
        std::string_view right = value_text_view(top[-1], right_text);
        check_length(s->len, right.size(), line);
        if (variable == nullptr) {
            string_append(left, right);
        } else {
            --s->refcount;
            string_append(*variable, right);
            value_copy(left, *variable);
        }
        drop(top[-1]);
        return true;
    }

    // The fused `v = v .. w` and `v = v .. 5`: appends to v's string in place
    // when v alone holds it; the result into `out`. False for the general path.
    static bool fused_append(const uint32_t *at, ulex_value *base, ulex_value &out, int line) {
        bool small = op_of(at[0]) >= Op::AddConst;
        const uint32_t *next = at + width(op_of(at[0]));
        ulex_value &variable = base[at[1]];
        if (then_of(at[0]) != Then::Store || operand(*next) != at[1] ||
            variable.type_info != ULEX_TAG_STRING || variable.value.str->refcount != 1)
            return false;
        ulex_value right;
        if (small)
            ulex_set_long(&right, signed_word(at[3]));
        else if (base[at[3]].type_info == undeclared)
            return false;
        else
            right = base[at[3]];
        append_string(variable, right, line);
        value_copy(out, variable);
        return true;
    }

    // name ..= v: a string no other value shares takes the text where it is.
    void append_text(NameSite &site, ulex_value *base, ulex_value &tail, int line) {
        if (!variable(site, base)) {
            Value constant;
            read_name(site, base, constant.raw(), line); // fails unless a constant has the name
        }
        ulex_value *target = &assigned(site, base, line);
        if (target->type_info != ULEX_TAG_STRING || target->value.str->refcount != 1) {
            Value r = concat(*target, tail, line);
            drop(*target);
            *target = r.release();
            return;
        }
        append_string(*target, tail, line);
    }

    // A fused operation the integer path did not decide: its operands read as a
    // name would be, at their own lines, then the general operator; the result into `out`.
    void fused(BinaryOp op, const uint32_t *at, ulex_value *base, const FunctionCode &fn,
               ulex_value &out) {
        auto line_of = [&](const uint32_t *p) {
            return fn.lines[static_cast<size_t>(p - fn.code.data())];
        };
        if (op == BinaryOp::Concat && fused_append(at, base, out, line_of(at))) return;
        Value left, right;
        const ulex_value &l = base[at[1]];
        if (l.type_info == undeclared)
            read_name(p_.names[at[2]], base, left.raw(), line_of(at + 1));
        else
            left = Value::copy_of(l);
        if (op_of(at[0]) >= Op::AddConst) {
            right = Value::integer(signed_word(at[3]));
        } else {
            const ulex_value &r = base[at[3]];
            if (r.type_info == undeclared)
                read_name(p_.names[at[4]], base, right.raw(), line_of(at + 3));
            else
                right = Value::copy_of(r);
        }
        out = binary(op, left.raw(), right.raw(), line_of(at)).release();
    }

    // The two operands on top of the stack become the result, in the lower
    // one; `at` is the operation.
    static void apply(BinaryOp op, ulex_value *top, const uint32_t *at, ulex_value *base,
                      int line) {
        if (op == BinaryOp::Concat && concat_in_place(top, at, base, line)) return;
        Value r = binary(op, top[-2], top[-1], line);
        drop(top[-1]);
        drop(top[-2]);
        top[-2] = r.release();
    }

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
        int line = fn.lines[static_cast<size_t>(at - fn.code.data())];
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
            read_name(p_.names[words[2]], base, out,
                      fn.lines[static_cast<size_t>(at - fn.code.data())]);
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
    void check_callee(CallSite &site, ulex_value *base, int line) {
        NameSite &name = p_.names[site.name_site];
        if (!name.slots.empty())
            if (ulex_value *v = variable(name, base)) {
                Value held;
                read_reference(*v, held.raw(), line);
                fail(line, "cannot call " + quoted(name.name) + ": it is a variable holding " +
                               value_kind_noun(held.raw()));
            }
        if (constant(name)) fail(line, "cannot call " + quoted(name.name) + ": it is a constant");
        switch (site.target) {
        case CallSite::Target::Unknown:
            // A script of module calls run without its module is the likely case.
            if (loaded_modules().empty())
                fail(line, "unknown function " + quoted(name.name) +
                               ": no module is loaded (ulex -m tells where it looked)");
            fail(line, "unknown function " + quoted(name.name));
        case CallSite::Target::ScriptFn: {
            uint32_t params = p_.functions[site.function].params;
            if (site.argc != params)
                fail(line, name.name + "(): " + count_misfit(params, params, site.argc));
            break;
        }
        default:
            break;
        }
    }

    // The slot of a by-reference argument, made (null) when no variable has the
    // name, and the element its keys lead to, inserted when missing.
    void make_place(CallSite &site, const RefArg &ref, ulex_value *base, ulex_value *keys,
                    int line) {
        const std::string &fn = p_.names[site.name_site].name;
        if (!ref.is_place) fail(line, fn + "(): " + variable_misfit(ref.position + 1));
        NameSite &name = p_.names[ref.name_site];
        ulex_value *slot = declared(name, base, line);
        if (!slot) {
            if (ref.keys > 0) fail(line, "unknown name " + quoted(name.name));
            if (find_constant(name.name))
                fail(line, fn + "(): " + variable_misfit(ref.position + 1));
            slot = ref.declare_global ? &stack_[ref.declare] : &base[ref.declare];
            ulex_set_null(slot);
        }
        walk(slot, keys, ref.keys, true, line);
    }

    // The by-reference positions take the places of their variables. A
    // handler may write them in any order; writing one whose value holds
    // another's place would free that place under it.
    void bind_places(CallSite &site, ulex_value *base, ulex_value *args, int line) {
        const std::string &fn = p_.names[site.name_site].name;
        ulex_value *keys = args + site.argc;
        for (const RefArg &ref : p_.refs_of(site)) {
            ulex_value *slot = declared(p_.names[ref.name_site], base, line);
            args[ref.position].value.ref = walk(slot, keys, ref.keys, true, line);
            args[ref.position].type_info = ULEX_TAG_REFERENCE;
            keys += ref.keys;
        }
        keys = args + site.argc;
        for (const RefArg &inner : p_.refs_of(site)) {
            if (inner.keys > 0) {
                auto visit = [&](const ulex_value *container) {
                    for (const RefArg &outer : p_.refs_of(site))
                        if (args[outer.position].value.ref == container)
                            fail(line, fn + "(): " +
                                           nested_misfit(inner.position + 1, outer.position + 1));
                };
                ulex_value *slot = declared(p_.names[inner.name_site], base, line);
                walk(slot, keys, inner.keys, true, line, visit);
            }
            keys += inner.keys;
        }
    }

    // A script function's element arguments, once bound, become paths from
    // the caller's variable (an element parameter passed on extends its own
    // path), so that the callee's writes reach the element wherever the array
    // is by then. The keys then leave the stack.
    void bind_paths(CallSite &site, ulex_value *base, ulex_value *args,
                    const FunctionCode &callee) {
        ulex_value *keys = args + site.argc;
        for (const RefArg &ref : p_.refs_of(site)) {
            ulex_value *var = variable(p_.names[ref.name_site], base);
            if (ref.keys > 0 || var->type_info == element_reference) {
                ElementPath path{var, path_keys_.size(), ref.keys, &callee, ref.position};
                if (var->type_info == ULEX_TAG_REFERENCE) path.root = var->value.ref;
                if (var->type_info == element_reference) {
                    const ElementPath outer = paths_[static_cast<size_t>(var->value.lval)];
                    path.root = outer.root;
                    path.keys += outer.keys;
                    for (uint32_t i = 0; i < outer.keys; ++i) {
                        path_keys_.emplace_back();
                        value_copy(path_keys_.back(), path_keys_[outer.first_key + i]);
                    }
                }
                for (uint32_t i = 0; i < ref.keys; ++i) {
                    path_keys_.push_back(keys[i]);
                    ulex_set_null(&keys[i]);
                }
                args[ref.position].type_info = element_reference;
                args[ref.position].value.lval = static_cast<int64_t>(paths_.size());
                paths_.push_back(path);
            }
            keys += ref.keys;
        }
        for (ulex_value *k = args + site.argc; k != keys; ++k) drop(*k);
    }

    // A built-in's call. One that calls back (sort's less) may change the
    // arrays its element arguments lie in: their variables' arrays are held
    // until it returns, so that the elements stay where they are.
    void call_builtin(CallSite &site, ulex_value *base, ulex_value *args, int line) {
        const BuiltinRow &row = *site.builtin;
        if (site.ref_count == 0 || !row.takes(site.argc))
            return invoke_builtin(row, args, site.argc, site.ref_keys, line);
        bind_places(site, base, args, line);
        if (site.ref_keys == 0) return invoke_builtin(row, args, site.argc, 0, line);
        std::vector<Value> held;
        for (const RefArg &ref : p_.refs_of(site))
            if (ref.keys > 0)
                held.push_back(Value::copy_of(*declared(p_.names[ref.name_site], base, line)));
        invoke_builtin(row, args, site.argc, site.ref_keys, line);
    }

    // The routine on its arguments; their count checked against its row, and
    // a misfit, as a module function's, a warning with a null result. The
    // arguments and `extra` values after them go; the result takes args[0].
    [[gnu::always_inline]] inline void invoke_builtin(const BuiltinRow &row, ulex_value *args,
                                                      uint32_t argc, uint32_t extra, int line) {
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

    void warn(int line, const std::string &message) {
        locate(line);
        report(ULEX_SEVERITY_WARNING, message);
    }

    void call_module(CallSite &site, ulex_value *base, ulex_value *args, int line) {
        if (site.ref_count != 0) bind_places(site, base, args, line);
        invoke_module(*site.module, args, site.argc, site.ref_keys, line);
    }
    [[gnu::always_inline]] inline void invoke_module(const Function &module, ulex_value *args,
                                                     uint32_t argc, uint32_t extra, int line) {
        locate(line);
        ulex_value result;
        ulex_set_null(&result);
        call_function(module, args, argc, result);
        for (ulex_value *v = args, *end = args + argc + extra; v != end; ++v) drop(*v);
        move_fields(args[0], result);
    }

    // ---- function values -------------------------------------------------------

    [[noreturn]] void not_callable(const ulex_value &v, const CallSite *site, int line) {
        if (site && !p_.names[site->name_site].name.empty())
            fail(line, "cannot call " + quoted(p_.names[site->name_site].name) +
                           ": it is a variable holding " + value_kind_noun(v));
        fail(line, std::string("cannot call ") + value_kind_noun(v));
    }

    // A script function's argument count, and the by-reference arguments a
    // call through a value gives: those of its arguments that are variables
    // (`site` null: none), each bound now to the variable.
    void check_arguments(const Callable &c, uint32_t argc, const CallSite *site, int line) {
        if (c.target == CallSite::Target::ScriptFn && argc != c.params)
            fail(line, c.name + "(): " + count_misfit(c.params, c.params, argc));
        if (!c.references) return;
        for (uint32_t i = 0; i < argc; ++i) {
            if (!c.by_reference(p_.functions, i)) continue;
            bool variable = false;
            if (site)
                for (const RefArg &ref : p_.refs_of(*site))
                    variable = variable || ref.position == i;
            if (!variable)
                fail(line,
                     c.name + "(): argument " + std::to_string(i + 1) + " must be a variable");
        }
    }
    void bind_references(const Callable &c, const CallSite &site, ulex_value *base,
                         ulex_value *args, int line) {
        for (const RefArg &ref : p_.refs_of(site)) {
            if (!c.by_reference(p_.functions, ref.position)) continue;
            ulex_value &arg = args[ref.position];
            drop(arg);
            arg.value.ref = declared(p_.names[ref.name_site], base, line);
            arg.type_info = ULEX_TAG_REFERENCE;
        }
    }

    // Calls the function value in callee[0] with the argc arguments after it.
    // A script function's frame is made there (the arguments moved down over
    // the value, its captured values after them), `caller` is pushed, and its
    // code is returned for the loop to run; any other function is called at
    // once, its result in callee[0], and null is returned.
    [[gnu::always_inline]] inline const FunctionCode *call_value(ulex_value *callee, uint32_t argc,
                                                                 const CallSite *site,
                                                                 ulex_value *base, int line,
                                                                 const Frame *caller) {
        if (callee->type_info != ULEX_TAG_FUNCTION) not_callable(*callee, site, line);
        const Callable &c = *static_cast<const Callable *>(callee->value.fn->callee);
        if (c.target != CallSite::Target::ScriptFn || c.references || argc != c.params)
            return call_value_checked(c, callee, argc, site, base, line, caller);
        return enter(c, callee, argc, line, caller);
    }
    const FunctionCode *call_value_checked(const Callable &c, ulex_value *callee, uint32_t argc,
                                           const CallSite *site, ulex_value *base, int line,
                                           const Frame *caller) {
        ulex_value *args = callee + 1;
        if (site) {
            check_arguments(c, argc, site, line);
            if (c.references) bind_references(c, *site, base, args, line);
        }
        switch (c.target) {
        case CallSite::Target::ScriptFn:
            return enter(c, callee, argc, line, caller);
        case CallSite::Target::BuiltinFn:
            invoke_builtin(*c.builtin, args, argc, 0, line);
            break;
        default:
            invoke_module(*c.module, args, argc, 0, line);
            break;
        }
        ulex_value held = callee[0];
        move_fields(callee[0], args[0]);
        drop(held);
        return nullptr;
    }
    [[gnu::always_inline]] inline const FunctionCode *
    enter(const Callable &c, ulex_value *callee, uint32_t argc, int line, const Frame *caller) {
        ulex_function *f = callee->value.fn;
        const FunctionCode &code = p_.functions[c.function];
        if (frames_.size() >= max_call_depth)
            fail(line, "call depth limit exceeded in " + c.name + "()");
        for (uint32_t i = 0; i < argc; ++i) move_fields(callee[i], callee[i + 1]);
        callee[argc].type_info = undeclared;
        for (uint32_t i = 0; i < f->count; ++i) value_copy(callee[argc + i], f->captured()[i]);
        for (uint32_t i = argc + f->count; i < code.slots; ++i) callee[i].type_info = undeclared;
        if (f->refcount > 1)
            --f->refcount;
        else
            function_release(f);
        if (caller) frames_.push_back(*caller);
        return &code;
    }

    // CallValue's work, out of the loop: a script function's frame is made
    // for the loop to push and enter, any other function called.
    [[gnu::noinline]] const FunctionCode *call_through(const CallSite &site, ulex_value *callee,
                                                       ulex_value *base, const FunctionCode &fn,
                                                       const uint32_t *at) {
        int line = fn.lines[static_cast<size_t>(at - fn.code.data())];
        if (interrupt_requested) interrupted(line);
        return call_value(callee, site.argc, &site, base, line, nullptr);
    }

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
    void start_range(ulex_value *hidden, ulex_value *args, uint32_t argc, int line) {
        CountedRange r{0, 1, 0};
        try {
            r = counted_range(Args(args, argc));
        } catch (BuiltinWarning &warning) {
            warn(line, "range(): " + warning.message);
        }
        for (uint32_t i = 0; i < argc; ++i) drop(args[i]);
        ulex_set_long(&hidden[0], r.start);
        ulex_set_long(&hidden[1], r.step);
        ulex_set_long(&hidden[2], static_cast<int64_t>(r.count));
    }

    // for ch in s: the next character into `value` (its number into `key`),
    // the hidden slots holding the string, the byte it starts at and the
    // characters so far. False at the end.
    static bool next_character(ulex_value *hidden, ulex_value *base, uint32_t key, uint32_t value) {
        std::string_view s = value_string(hidden[0]);
        auto at = static_cast<size_t>(hidden[1].value.lval);
        if (at >= s.size()) return false;
        size_t length = utf8_char_at(s, at).length;
        if (key != no_slot) {
            drop(base[key]);
            ulex_set_long(&base[key], hidden[2].value.lval);
        }
        hidden[1].value.lval += static_cast<int64_t>(length);
        hidden[2].value.lval += 1;
        drop(base[value]);
        value_set_string(base[value], s.substr(at, length));
        return true;
    }

    // ---- errors a try catches --------------------------------------------------

    Value error_array(const ScriptError &e) const {
        const SourceFile &file = file_of(files_, e.line);
        Value out = Value::new_array();
        auto set = [&out](std::string_view key, Value v) {
            ulex_value *slot = array_lookup_or_insert(out.raw(), ArrayKey{false, 0, key});
            *slot = v.release();
        };
        set("message", Value::string(e.message));
        set("file", Value::string(file.name));
        set("line", Value::integer(e.line - file.first_line + 1));
        set("value", e.value);
        return out;
    }

    // When a try block of this loop is running, the error unwinds to it: the
    // stack, the frames, the element paths and the handlers above go, and the error
    // array is pushed where its catch begins. False when none catches it.
    // The loop's registers take the handler's from there: the loop's own are
    // not passed by reference, which would keep them out of registers.
    struct Resume {
        const FunctionCode *fn;
        ulex_value *base, *sp;
        const uint32_t *ip;
    };
    bool catch_error(const ScriptError &e, ulex_value *sp, Resume &resume) {
        if (!e.catchable || handlers_.empty() || handlers_.back().level != level_) return false;
        Handler h = handlers_.back();
        handlers_.pop_back();
        Value error = error_array(e);
        for (ulex_value *to = stack_.get() + h.sp; sp > to;) drop(*--sp);
        frames_.resize(h.frames);
        release_paths(h.paths);
        *sp++ = error.release();
        resume = Resume{h.fn, stack_.get() + h.base, sp, h.target};
        return true;
    }

    // An error leaving a call from a built-in: what the call's loop holds
    // goes with it, and its try blocks.
    void leave_loop(size_t frames, ulex_value *entry, ulex_value *sp) {
        while (sp > entry) drop(*--sp);
        release_paths(frames_[frames - 1].paths);
        frames_.resize(frames - 1);
        while (!handlers_.empty() && handlers_.back().level == level_) handlers_.pop_back();
    }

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

// One body per operation, each ending in vmbreak. With labels as values (a
// GNU extension GCC and Clang both have) each body ends in a jump of its own
// to the next operation's label, so the processor predicts each operation
// from the one that ran; elsewhere (or built with ULEX_VM_SWITCH) the bodies
// are the cases of a plain switch.
#if defined(__GNUC__) && !defined(ULEX_VM_SWITCH)
#define VM_LABELS
#define vmdispatch(op) goto *operations[static_cast<uint8_t>(op)];
#define vmcase(name) op_##name:
#define vmfallthrough
#define vmdefault
#else
#define vmdispatch(op) switch (op)
#define vmcase(name) case Op::name:
#define vmfallthrough [[fallthrough]];
#define vmdefault                                                                                  \
    default:                                                                                       \
        std::abort();
#endif
#define vmbreak continue
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
    // Runs fn's frame at base, and the calls it makes, to its return: the
    // run's top level, or a call from a built-in (whose frame then sits on
    // a frame without code, and whose result is left at base).
    void execute(const FunctionCode *fn, ulex_value *base, ulex_value *sp) {
        const uint32_t *code = fn->code.data();
        const uint32_t *ip = code;
        const uint32_t *at = ip;
        ulex_value *const entry = base;
        const size_t entry_frames = frames_.size();
        auto line = [&] { return fn->lines[static_cast<size_t>(at - code)]; };
        // A jump; a loop's back edge polls for an interrupt.
        auto jump = [&](uint32_t target) {
            ip = code + target;
            if (ip <= at && interrupt_requested) interrupted(line());
        };
#ifdef VM_LABELS
        // Each operation's label, in the order of the operation table.
        static const void *const operations[] = {
#define OP(name, ...) &&op_##name,
#include "opcodes.def"
        };
#endif
    run:
        try {
            while (true) {
                at = ip;
                uint32_t w = *ip++;
                vmdispatch(op_of(w)) {
                    vmcase(Null) {
                        ulex_set_null(sp++);
                        vmbreak;
                    }
                    vmcase(True) {
                        ulex_set_true(sp++);
                        vmbreak;
                    }
                    vmcase(False) {
                        ulex_set_false(sp++);
                        vmbreak;
                    }
                    vmcase(Int) {
                        ulex_set_long(sp++, signed_operand(w));
                        vmbreak;
                    }
                    vmcase(Literal) {
                        value_copy(*sp, p_.literals[operand(w)]);
                        ++sp;
                        vmbreak;
                    }
                    vmcase(Pop) {
                        drop(*--sp);
                        vmbreak;
                    }
                    vmcase(GetLocal) {
                        const ulex_value &v = base[operand(w)];
                        uint32_t site = *ip++;
                        if (v.type_info == undeclared)
                            read_name(p_.names[site], base, *sp, line());
                        else
                            copy(*sp, v);
                        ++sp;
                        vmbreak;
                    }
                    vmcase(GetGlobal) {
                        const ulex_value &v = stack_[operand(w)];
                        uint32_t site = *ip++;
                        if (v.type_info == undeclared)
                            read_name(p_.names[site], base, *sp, line());
                        else
                            value_copy(*sp, v);
                        ++sp;
                        vmbreak;
                    }
                    vmcase(GetRef) {
                        ulex_value &slot = base[operand(w)];
                        if (slot.type_info == ULEX_TAG_REFERENCE)
                            value_copy(*sp, *slot.value.ref);
                        else
                            read_reference(slot, *sp, line());
                        ++sp;
                        vmbreak;
                    }
                    vmcase(GetName) {
                        read_name(p_.names[operand(w)], base, *sp, line());
                        ++sp;
                        vmbreak;
                    }
                    vmcase(Declare) {
                        ulex_value &slot = base[operand(w)];
                        drop(slot);
                        slot = *--sp;
                        vmbreak;
                    }
                    vmcase(SetLocal) {
                        ulex_value *slot = &base[operand(w)];
                        uint32_t site = *ip++;
                        if (slot->type_info == undeclared)
                            slot = &assigned(p_.names[site], base, line());
                        drop(*slot);
                        *slot = *--sp;
                        vmbreak;
                    }
                    vmcase(SetGlobal) {
                        ulex_value *slot = &stack_[operand(w)];
                        uint32_t site = *ip++;
                        if (slot->type_info == undeclared)
                            slot = &assigned(p_.names[site], base, line());
                        drop(*slot);
                        *slot = *--sp;
                        vmbreak;
                    }
                    vmcase(SetRef) {
                        ulex_value &slot = base[operand(w)];
                        ulex_value *to = slot.type_info == ULEX_TAG_REFERENCE
                                             ? slot.value.ref
                                             : target(slot, true, line());
                        drop(*to);
                        *to = *--sp;
                        vmbreak;
                    }
                    vmcase(SetName) {
                        assigned(p_.names[operand(w)], base, line());
                        vmbreak;
                    }
                    vmcase(AppendText) {
                        append_text(p_.names[operand(w)], base, sp[-1], line());
                        drop(*--sp);
                        vmbreak;
                    }
                    vmcase(GetIndex) {
                        PlaceSite &place = p_.places[operand(w)];
                        *sp = get_index(place, base, sp - place.keys, line()).release();
                        ++sp;
                        vmbreak;
                    }
                    vmcase(SetIndex) {
                        PlaceSite &place = p_.places[operand(w)];
                        // A variable known here: its slot, without resolving the name.
                        if (place.keys == 1 && !place.compound && !place.append &&
                            place.direct != no_slot &&
                            write_list_element(place.direct_global ? stack_[place.direct]
                                                                   : base[place.direct],
                                               sp[-1], sp[-2])) {
                            sp -= 2;
                            vmbreak;
                        }
                        ulex_value *keys = sp - place.keys - (place.compound ? 1 : 0);
                        set_index(place, base, keys, line());
                        ulex_value *bottom = place.compound ? keys : keys - 1;
                        while (sp > bottom) drop(*--sp);
                        vmbreak;
                    }
                    vmcase(Clear) {
                        ulex_value *slot = base + operand(w);
                        for (uint32_t n = *ip++; n > 0; --n, ++slot) {
                            drop(*slot);
                            slot->type_info = undeclared;
                        }
                        vmbreak;
                    }
                    vmcase(Jump) {
                        ip = code + operand(w);
                        vmbreak;
                    }
                    vmcase(JumpIfFalse) {
                        if (!take_truth(*--sp)) jump(operand(w));
                        vmbreak;
                    }
                    vmcase(JumpIfTrue) {
                        if (take_truth(*--sp)) jump(operand(w));
                        vmbreak;
                    }
                    vmcase(JumpUnlessNull) {
                        if (sp[-1].type_info == ULEX_TAG_NULL)
                            --sp;
                        else
                            ip = code + operand(w);
                        vmbreak;
                    }
                    vmcase(TryBegin) {
                        handlers_.push_back(Handler{frames_.size(), fn,
                                                    static_cast<size_t>(base - stack_.get()),
                                                    static_cast<size_t>(sp - stack_.get()),
                                                    paths_.size(), code + operand(w), level_});
                        vmbreak;
                    }
                    vmcase(TryEnd) {
                        handlers_.pop_back();
                        vmbreak;
                    }
                    vmcase(Loop) {
                        if (interrupt_requested) interrupted(line());
                        ip = code + operand(w);
                        vmbreak;
                    }
                    vmcase(Not) {
                        ulex_set_bool(&sp[-1], !take_truth(sp[-1]));
                        vmbreak;
                    }
                    vmcase(Truth) {
                        ulex_set_bool(&sp[-1], take_truth(sp[-1]));
                        vmbreak;
                    }
                    vmcase(Negate) {
                        unary_on_top(Op::Negate, sp, line());
                        vmbreak;
                    }
                    vmcase(BitNot) {
                        unary_on_top(Op::BitNot, sp, line());
                        vmbreak;
                    }
// The labels as written: clang-format reads a label in a macro as an expression.
// clang-format off
#define BINARY(name, token, precedence)                                                            \
    vmcase(name##Locals)                                                                           \
        if (fast<BinaryOp::name>(base[ip[0]], base[ip[2]], *sp)) {                                 \
            ip += info(Op::name##Locals).words;                                                    \
            goto result;                                                                           \
        }                                                                                          \
        fused(BinaryOp::name, at, base, *fn, *sp);                                                 \
        ip += info(Op::name##Locals).words;                                                        \
        goto result;                                                                               \
    vmcase(name##Const) {                                                                          \
        ulex_value k;                                                                              \
        ulex_set_long(&k, signed_word(ip[2]));                                                     \
        if (fast<BinaryOp::name>(base[ip[0]], k, *sp)) {                                           \
            ip += info(Op::name##Const).words;                                                     \
            goto result;                                                                           \
        }                                                                                          \
        fused(BinaryOp::name, at, base, *fn, *sp);                                                 \
        ip += info(Op::name##Const).words;                                                         \
        goto result;                                                                               \
    }                                                                                              \
    vmcase(name)                                                                                   \
        if (!fast<BinaryOp::name>(sp[-2], sp[-1], sp[-2]))                                         \
            apply(BinaryOp::name, sp, at, base, line());                                           \
        sp -= 2;                                                                                   \
        goto result;
// clang-format on
#include "tokens.def"
                    vmcase(AddInt) {
                        // The operand stays on the stack until the sum is made,
                        // so an error unwinding releases it.
                        ulex_value &v = sp[-1];
                        if (is_int(v)) {
                            v.value.lval = wrap_add(v.value.lval, then_signed_operand(w));
                        } else {
                            ulex_value k;
                            ulex_set_long(&k, then_signed_operand(w));
                            Value r = binary(BinaryOp::Add, v, k, line());
                            drop(v);
                            v = r.release();
                        }
                        --sp;
                        goto result;
                    }
                    vmcase(Index) {
                        Value r = index(sp[-2], sp[-1], line());
                        drop(sp[-1]);
                        drop(sp[-2]);
                        --sp;
                        sp[-1] = r.release();
                        vmbreak;
                    }
                    vmcase(IndexLocal) {
                        index_variable(base[then_operand(w)], *ip++, base, *--sp, at, *fn);
                        goto result;
                    }
                    vmcase(IndexGlobal) {
                        index_variable(stack_[then_operand(w)], *ip++, base, *--sp, at, *fn);
                        goto result;
                    }
                    vmcase(IndexLocalByLocal) {
                        index_by_local(base[then_operand(w)], ip, base, *sp, at, *fn);
                        ip += info(Op::IndexLocalByLocal).words;
                        goto result;
                    }
                    vmcase(IndexGlobalByLocal) {
                        index_by_local(stack_[then_operand(w)], ip, base, *sp, at, *fn);
                        ip += info(Op::IndexGlobalByLocal).words;
                        goto result;
                    }
                    vmcase(NewArray) {
                        array_init(*sp++);
                        vmbreak;
                    }
                    vmcase(AppendItem) {
                        locate(line());
                        array_append(sp[-2], sp[-1]);
                        drop(*--sp);
                        vmbreak;
                    }
                    vmcase(SetItem) {
                        ulex_value *element =
                            array_lookup_or_insert(sp[-3], key_of(sp[-2], line()));
                        value_release(*element);
                        *element = sp[-1];
                        --sp;
                        drop(*--sp);
                        vmbreak;
                    }
                    vmcase(ForStart) {
                        ulex_value &subject = sp[-1];
                        if (subject.type_info != ULEX_TAG_ARRAY &&
                            subject.type_info != ULEX_TAG_STRING)
                            fail(line(),
                                 std::string("cannot iterate over ") + value_kind_noun(subject));
                        ulex_value *hidden = base + operand(w);
                        hidden[0] = subject;
                        ulex_set_long(&hidden[1], 0);
                        ulex_set_long(&hidden[2], 0);
                        --sp;
                        vmbreak;
                    }
                    vmcase(ForNext) {
                        if (interrupt_requested) interrupted(line());
                        ulex_value *hidden = base + operand(w);
                        uint32_t exit = ip[0], key = ip[1], value = ip[2];
                        ip += info(Op::ForNext).words;
                        if (hidden[0].type_info != ULEX_TAG_ARRAY) {
                            if (!next_character(hidden, base, key, value)) ip = code + exit;
                            vmbreak;
                        }
                        const ulex_array *array = hidden[0].value.arr;
                        auto i = static_cast<size_t>(hidden[1].value.lval);
                        if (i >= array->count) {
                            ip = code + exit;
                            vmbreak;
                        }
                        ArrayEntry e = array_entry_at(array, i);
                        hidden[1].value.lval += 1;
                        if (key != no_slot) {
                            drop(base[key]);
                            if (e.key.is_int)
                                ulex_set_long(&base[key], e.key.i);
                            else
                                value_set_string(base[key], e.key.s);
                        }
                        drop(base[value]);
                        value_copy(base[value], *e.value);
                        vmbreak;
                    }
                    vmcase(RangeStart) {
                        uint32_t argc = *ip++;
                        start_range(base + operand(w), sp - argc, argc, line());
                        sp -= argc;
                        vmbreak;
                    }
                    vmcase(RangeNext) {
                        // The back edge before it polled for an interrupt.
                        ulex_value *hidden = base + operand(w);
                        uint32_t exit = ip[0];
                        ulex_value &variable = base[ip[1]];
                        ip += info(Op::RangeNext).words;
                        if (hidden[2].value.lval == 0) {
                            ip = code + exit;
                            vmbreak;
                        }
                        hidden[2].value.lval =
                            static_cast<int64_t>(static_cast<uint64_t>(hidden[2].value.lval) - 1);
                        drop(variable);
                        ulex_set_long(&variable, hidden[0].value.lval);
                        hidden[0].value.lval =
                            static_cast<int64_t>(static_cast<uint64_t>(hidden[0].value.lval) +
                                                 static_cast<uint64_t>(hidden[1].value.lval));
                        vmbreak;
                    }
                    vmcase(CallValue) {
                        const CallSite &site = p_.calls[operand(w)];
                        ulex_value *callee = sp - site.argc - 1;
                        const FunctionCode *next = call_through(site, callee, base, *fn, at);
                        if (!next) {
                            sp = callee + 1;
                            vmbreak;
                        }
                        frames_.push_back(
                            Frame{fn, ip, static_cast<size_t>(base - stack_.get()), paths_.size()});
                        base = callee;
                        sp = base + next->slots;
                        fn = next;
                        code = fn->code.data();
                        ip = code;
                        vmbreak;
                    }
                    vmcase(Closure) {
                        make_closure(p_.callables[operand(w)], sp);
                        vmbreak;
                    }
                    vmcase(CheckCallee) {
                        CallSite &site = p_.calls[operand(w)];
                        uint64_t now = binding_generation();
                        if (!site.quiet || site.checked != now) {
                            check_callee(site, base, line());
                            site.checked = now;
                        }
                        vmbreak;
                    }
                    vmcase(CallScript) {
                        CallSite &site = p_.calls[operand(w)];
                        const FunctionCode &callee = p_.functions[site.function];
                        if (interrupt_requested) interrupted(line());
                        if (frames_.size() >= max_call_depth)
                            fail(line(), "call depth limit exceeded in " + callee.name + "()");
                        size_t paths = paths_.size();
                        if (site.ref_count != 0) {
                            ulex_value *args = sp - site.argc - site.ref_keys;
                            bind_places(site, base, args, line());
                            bind_paths(site, base, args, callee);
                            sp = args + site.argc;
                        }
                        frames_.push_back(
                            Frame{fn, ip, static_cast<size_t>(base - stack_.get()), paths});
                        base = sp - site.argc;
                        for (uint32_t i = callee.params; i < callee.slots; ++i)
                            base[i].type_info = undeclared;
                        sp = base + callee.slots;
                        fn = &callee;
                        code = fn->code.data();
                        ip = code;
                        vmbreak;
                    }
                    vmcase(CallBuiltin) {
                        CallSite &site = p_.calls[operand(w)];
                        if (interrupt_requested) interrupted(line());
                        ulex_value *args = sp - site.argc - site.ref_keys;
                        call_builtin(site, base, args, site.line);
                        sp = args + 1;
                        vmbreak;
                    }
                    vmcase(CallModule) {
                        CallSite &site = p_.calls[then_operand(w)];
                        if (interrupt_requested) interrupted(line());
                        ulex_value *args = sp - site.argc - site.ref_keys;
                        call_module(site, base, args, site.line);
                        sp = args + 1;
                        // A signal that came while the call waited (for a key, say)
                        // stops the script there, even if nothing follows it.
                        if (interrupt_requested) interrupted(line());
                        if (result_of(w) == CallResult::Dropped) drop(*--sp);
                        vmbreak;
                    }
                    vmcase(Place) {
                        CallSite &site = p_.calls[operand(w)];
                        const RefArg &ref = p_.refs[site.first_ref + *ip++];
                        make_place(site, ref, base, sp - ref.keys, line());
                        vmbreak;
                    }
                    vmcase(ReturnNull) {
                        ulex_set_null(sp++); // and returns it, as Return below
                        vmfallthrough
                    }
                    vmcase(Return) {
                        ulex_value result = *--sp;
                        if (frames_.empty()) {
                            drop(result);
                            top_ = static_cast<size_t>(sp - stack_.get()); // released by run()
                            return;
                        }
                        while (sp > base) drop(*--sp);
                        *sp++ = result;
                        Frame caller = frames_.back();
                        frames_.pop_back();
                        release_paths(caller.paths);
                        fn = caller.fn;
                        code = fn->code.data();
                        ip = caller.ip;
                        base = stack_.get() + caller.base;
                        vmbreak;
                    }
                    vmcase(Leave) {
                        return; // the result lies above the stack, where the call's frame began
                    }
                    vmdefault
                }
                // Every operation ends in vmbreak, goes to `result` or leaves.
            result:
                // A value-making operation's result lies in the slot above the
                // top; the compiler said whether the instruction after it
                // takes it at once. A conditional jump does on a boolean, a
                // store on a declared variable; otherwise the value is pushed
                // and that instruction runs as usual.
                if (then_jumps(w)) {
                    if (sp->type_info - ULEX_TAG_FALSE <= 1) {
                        if ((sp->type_info == ULEX_TAG_TRUE) != then_jumps_if_true(w)) {
                            ++ip;
                            continue;
                        }
                        at = ip;
                        ip = code + operand(*ip);
                        if (ip <= at && interrupt_requested) interrupted(line());
                        continue;
                    }
                } else if (then_stores(w) && base[operand(*ip)].type_info != undeclared) {
                    ulex_value &slot = base[operand(*ip)];
                    drop(slot);
                    move_fields(slot, *sp);
                    ip += width(Op::SetLocal);
                    continue;
                }
                ++sp;
            }
        } catch (const ScriptError &e) {
            if (Resume handler{}; catch_error(e, sp, handler)) {
                fn = handler.fn;
                base = handler.base;
                sp = handler.sp;
                ip = handler.ip;
                code = fn->code.data();
                goto run;
            }
            leave(entry_frames, entry, sp, line());
            throw;
        } catch (...) {
            leave(entry_frames, entry, sp, line());
            throw;
        }
    }
#pragma GCC diagnostic pop

    // An error leaving the loop: the run's top level leaves the stack to
    // release_all; a call from a built-in releases its own part.
    void leave(size_t entry_frames, ulex_value *entry, ulex_value *sp, int line) {
        if (failed_line_ == 0) failed_line_ = line;
        if (level_ == 0)
            top_ = static_cast<size_t>(sp - stack_.get());
        else
            leave_loop(entry_frames, entry, sp);
    }
#undef vmdispatch
#undef vmcase
#undef vmfallthrough
#undef vmdefault
#undef vmbreak
};

thread_local Machine *Machine::running_ = nullptr;

} // namespace

Value call_function_value(const ulex_value &function, std::span<const ulex_value> args) {
    return Machine::running()->call_from_builtin(function, args);
}

int run(Program &&program, const std::string &file, const std::vector<std::string> &args,
        void (*end)()) {
    std::vector<SourceFile> files = files_of(program, file);
    CompiledProgram code;
    bool compiled = compile_or_report(program, files, code);
    program = Program{};
    if (!compiled) {
        end();
        return 1;
    }
    return Machine(code, files).run(args, end);
}

} // namespace ulex::script
