// The virtual machine: a stack machine over the compiled program. Each call
// of a script function is a frame on its own frame stack (the C stack does not
// grow with script recursion); a frame's variables are the slots at its base,
// its operands above them. Module calls take their arguments in place from the
// stack. Values follow the engine's copy-on-write rules: a write through a
// variable or an element separates the array holding it first. The stack is
// made once, as large as the call depth limit lets it grow: a & parameter
// refers to its caller's variable by address, which therefore never moves.
#include "machine.hpp"

#include "builtins.hpp"
#include "code.hpp"
#include "compiler.hpp"
#include "operators.hpp"
#include "parser.hpp"
#include "script_output.hpp"
#include "script_value.hpp"

#include "calls.hpp"
#include "constants.hpp"
#include "diagnostics.hpp"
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

// Releases inline: counts move here, and the engine is called only when a
// payload's last holder lets go. Each counted payload starts with its count.
// `v` is dead afterwards: it may still show the payload it no longer holds.
[[gnu::always_inline]] inline void drop(ulex_value &v) {
    // Tags of counted payloads carry flags above the kind byte: one test
    // passes over the plain values that most drops see.
    if (v.type_info <= 0xFFu) return;
    uint32_t *count = nullptr;
    switch (v.type_info) {
    case ULEX_TAG_STRING:
        count = &v.value.str->refcount;
        break;
    case ULEX_TAG_ARRAY:
        count = &v.value.arr->refcount;
        break;
    case ULEX_TAG_RESOURCE:
        count = &v.value.res->refcount;
        break;
    default:
        return;
    }
    if (*count > 1)
        --*count;
    else
        value_release(v);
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

Op op_of(uint32_t word) { return static_cast<Op>(word & 0xFFu); }
static_assert(ULEX_TAG_TRUE == ULEX_TAG_FALSE + 1);
uint32_t operand(uint32_t word) { return word >> 8; }
int32_t signed_operand(uint32_t word) { return static_cast<int32_t>(word) >> 8; }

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
        try {
            execute();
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
            release_all();
            throw;
        }
        // The request ends while the script's values still hold its resources:
        // they are then destroyed all together rather than one by one as the
        // values go.
        end();
        release_all();
        return status;
    }

  private:
    struct Frame {
        const FunctionCode *fn;
        const uint32_t *ip;
        size_t base;
        size_t pins; // the height of pins_ when the call was made
    };

    CompiledProgram &p_;
    const std::vector<SourceFile> &files_;
    struct Free {
        void operator()(ulex_value *p) const { std::free(p); }
    };
    std::unique_ptr<ulex_value[], Free> stack_;
    std::vector<Frame> frames_; // the callers of the running function
    // The arrays holding the elements that running calls' & parameters refer
    // to: held, so that nothing frees or moves those elements under them.
    std::vector<ulex_value> pins_;
    size_t top_ = 0;      // the stack's height when an error unwinds
    int located_ = 0;     // the line last given to diagnostics; only this run sets it
    int failed_line_ = 0; // where an exception other than a script error left execute()

    // Top down, as the values were made.
    void release_all() {
        while (top_ > 0) value_release(stack_[--top_]);
        release_pins(0);
    }
    void release_pins(size_t height) {
        while (pins_.size() > height) {
            value_release(pins_.back());
            pins_.pop_back();
        }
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

    // The variable a name means here, through a & parameter to the variable
    // it refers to; null when none holds a value.
    ulex_value *declared(NameSite &site, ulex_value *base) {
        for (uint32_t slot : site.slots)
            if (base[slot].type_info != undeclared) return deref(&base[slot]);
        if (site.global != no_slot && stack_[site.global].type_info != undeclared)
            return &stack_[site.global];
        return nullptr;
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
        if (const ulex_value *v = declared(site, base)) return value_copy(out, *v);
        if (const ulex_value *c = constant(site)) return value_copy(out, *c);
        if (is_function(site.name))
            fail(line, "function " + quoted(site.name) + " used as a value; call it with ()");
        fail(line, "unknown name " + quoted(site.name));
    }

    ulex_value &assigned(NameSite &site, ulex_value *base, int line) {
        if (ulex_value *v = declared(site, base)) return *v;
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
    static bool write_list_element(ulex_value &array, const ulex_value &key, ulex_value &value) {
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
        bool small = op_of(at[0]) >= Op::AddSmall;
        const uint32_t *next = at + width(op_of(at[0]));
        ulex_value &variable = base[at[1]];
        if (then_of(at[0]) != Then::Store || operand(*next) != at[1] ||
            variable.type_info != ULEX_TAG_STRING || variable.value.str->refcount != 1)
            return false;
        ulex_value right;
        if (small)
            ulex_set_long(&right, static_cast<int32_t>(at[3]));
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
        if (!declared(site, base)) {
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
        if (op_of(at[0]) >= Op::AddSmall) {
            right = Value::integer(static_cast<int32_t>(at[3]));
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
        Value r = index(read.raw(), key, line);
        drop(key);
        key = r.release();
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

    [[noreturn]] static void interrupted(int line) { fail(line, "interrupted"); }

    // The name's checks that come before its arguments run.
    void check_callee(CallSite &site, ulex_value *base, int line) {
        NameSite &name = p_.names[site.name_site];
        if (!name.slots.empty())
            if (const ulex_value *v = declared(name, base))
                fail(line, "cannot call " + quoted(name.name) + ": it is a variable holding " +
                               value_kind_noun(*v));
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
        if (!ref.is_place)
            fail(line,
                 fn + "(): argument " + std::to_string(ref.position + 1) + " must be a variable");
        NameSite &name = p_.names[ref.name_site];
        ulex_value *slot = declared(name, base);
        if (!slot) {
            if (ref.keys > 0) fail(line, "unknown name " + quoted(name.name));
            if (find_constant(name.name))
                fail(line, fn + "(): argument " + std::to_string(ref.position + 1) +
                               " must be a variable");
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
            ulex_value *slot = declared(p_.names[ref.name_site], base);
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
                            fail(line, fn + "(): argument " + std::to_string(inner.position + 1) +
                                           " lies inside argument " +
                                           std::to_string(outer.position + 1));
                };
                ulex_value *slot = declared(p_.names[inner.name_site], base);
                walk(slot, keys, inner.keys, true, line, visit);
            }
            keys += inner.keys;
        }
    }

    // A script function's element arguments, once bound: each holds the array
    // its element lies in until the call returns. The walk to it separates
    // nothing, as a pin would make the next argument's walk copy the array
    // the first one's element lies in. The keys then go.
    void pin_places(CallSite &site, ulex_value *base, ulex_value *args, int line) {
        ulex_value *keys = args + site.argc;
        for (const RefArg &ref : p_.refs_of(site)) {
            if (ref.keys > 0) {
                ulex_value *container = declared(p_.names[ref.name_site], base);
                for (uint32_t i = 0; i + 1 < ref.keys; ++i)
                    container = array_find(container->value.arr, key_of(keys[i], line));
                pins_.emplace_back();
                value_copy(pins_.back(), *container);
            }
            keys += ref.keys;
        }
        for (ulex_value *k = args + site.argc; k != keys; ++k) drop(*k);
    }

    // A built-in's call: its argument count checked against its row, and a
    // misfit, as a module function's, a warning with a null result.
    void call_builtin(CallSite &site, ulex_value *base, ulex_value *args, int line) {
        const BuiltinRow &row = *site.builtin;
        ulex_value result;
        ulex_set_null(&result);
        if (!row.takes(site.argc)) {
            warn(line, std::string(row.name) + "(): " +
                           count_misfit(row.min_args,
                                        row.max_args == BuiltinRow::any ? SIZE_MAX : row.max_args,
                                        site.argc));
        } else {
            if (site.ref_count != 0) bind_places(site, base, args, line);
            locate(line); // for what the routine reports itself
            try {
                result = row.fn(Args(args, site.argc)).release();
            } catch (BuiltinWarning &warning) {
                warn(line, std::string(row.name) + "(): " + warning.message);
                result = warning.result.release();
            }
        }
        for (ulex_value *v = args, *end = args + site.argc + site.ref_keys; v != end; ++v) drop(*v);
        move_fields(args[0], result);
    }

    void warn(int line, const std::string &message) {
        locate(line);
        report(ULEX_SEVERITY_WARNING, message);
    }

    void call_module(CallSite &site, ulex_value *base, ulex_value *args, int line) {
        if (site.ref_count != 0) bind_places(site, base, args, line);
        locate(line);
        ulex_value result;
        ulex_set_null(&result);
        flush_pending_output(); // what print holds reaches the terminal before the module writes
        call_function(*site.module, args, site.argc, result);
        for (ulex_value *v = args, *end = args + site.argc + site.ref_keys; v != end; ++v) drop(*v);
        move_fields(args[0], result);
    }

    // ---- the loop --------------------------------------------------------------

    // Labels as values (a GNU extension GCC and Clang both have) let every
    // operation end in its own jump.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
    void execute() {
        const FunctionCode *fn = &p_.functions[0];
        const uint32_t *code = fn->code.data();
        const uint32_t *ip = code;
        const uint32_t *at = ip;
        ulex_value *base = stack_.get();
        ulex_value *sp = base + fn->slots;
        auto line = [&] { return fn->lines[static_cast<size_t>(at - code)]; };
        // Each operation's label, in the order of the operation table.
        static const void *const operations[] = {
#define OP(name, words, operand, then) &&op_##name,
#include "opcodes.def"
        };
        try {
            while (true) {
                at = ip;
                uint32_t w = *ip++;
                // Straight to the operation's label, not through the switch:
                // GCC copies this jump into the end of every operation, so the
                // processor predicts each operation from the one that ran.
                goto *operations[static_cast<uint8_t>(op_of(w))];
                switch (op_of(w)) { // never run: its cases are the operations, a break ends one
                op_Null:
                case Op::Null:
                    ulex_set_null(sp++);
                    break;
                op_True:
                case Op::True:
                    ulex_set_true(sp++);
                    break;
                op_False:
                case Op::False:
                    ulex_set_false(sp++);
                    break;
                op_Int:
                case Op::Int:
                    ulex_set_long(sp++, signed_operand(w));
                    break;
                op_Literal:
                case Op::Literal:
                    value_copy(*sp, p_.literals[operand(w)]);
                    ++sp;
                    break;
                op_Pop:
                case Op::Pop:
                    drop(*--sp);
                    break;
                op_GetLocal:
                case Op::GetLocal: {
                    const ulex_value &v = base[operand(w)];
                    uint32_t site = *ip++;
                    if (v.type_info == undeclared)
                        read_name(p_.names[site], base, *sp, line());
                    else
                        copy(*sp, v);
                    ++sp;
                    break;
                }
                op_GetGlobal:
                case Op::GetGlobal: {
                    const ulex_value &v = stack_[operand(w)];
                    uint32_t site = *ip++;
                    if (v.type_info == undeclared)
                        read_name(p_.names[site], base, *sp, line());
                    else
                        value_copy(*sp, v);
                    ++sp;
                    break;
                }
                op_GetRef:
                case Op::GetRef:
                    value_copy(*sp++, *base[operand(w)].value.ref);
                    break;
                op_GetName:
                case Op::GetName:
                    read_name(p_.names[operand(w)], base, *sp, line());
                    ++sp;
                    break;
                op_Declare:
                case Op::Declare: {
                    ulex_value &slot = base[operand(w)];
                    drop(slot);
                    slot = *--sp;
                    break;
                }
                op_SetLocal:
                case Op::SetLocal: {
                    ulex_value *slot = &base[operand(w)];
                    uint32_t site = *ip++;
                    if (slot->type_info == undeclared)
                        slot = &assigned(p_.names[site], base, line());
                    drop(*slot);
                    *slot = *--sp;
                    break;
                }
                op_SetGlobal:
                case Op::SetGlobal: {
                    ulex_value *slot = &stack_[operand(w)];
                    uint32_t site = *ip++;
                    if (slot->type_info == undeclared)
                        slot = &assigned(p_.names[site], base, line());
                    drop(*slot);
                    *slot = *--sp;
                    break;
                }
                op_SetRef:
                case Op::SetRef: {
                    ulex_value *target = base[operand(w)].value.ref;
                    drop(*target);
                    *target = *--sp;
                    break;
                }
                op_SetName:
                case Op::SetName:
                    assigned(p_.names[operand(w)], base, line());
                    break;
                op_AppendText:
                case Op::AppendText:
                    append_text(p_.names[operand(w)], base, sp[-1], line());
                    drop(*--sp);
                    break;
                op_GetIndex:
                case Op::GetIndex: {
                    PlaceSite &place = p_.places[operand(w)];
                    *sp = get_index(place, base, sp - place.keys, line()).release();
                    ++sp;
                    break;
                }
                op_SetIndex:
                case Op::SetIndex: {
                    PlaceSite &place = p_.places[operand(w)];
                    // A variable known here: its slot, without resolving the name.
                    if (place.keys == 1 && !place.compound && !place.append &&
                        place.direct != no_slot &&
                        write_list_element(place.direct_global ? stack_[place.direct]
                                                               : base[place.direct],
                                           sp[-1], sp[-2])) {
                        sp -= 2;
                        break;
                    }
                    ulex_value *keys = sp - place.keys - (place.compound ? 1 : 0);
                    set_index(place, base, keys, line());
                    ulex_value *bottom = place.compound ? keys : keys - 1;
                    while (sp > bottom) drop(*--sp);
                    break;
                }
                op_Clear:
                case Op::Clear: {
                    ulex_value *slot = base + operand(w);
                    for (uint32_t n = *ip++; n > 0; --n, ++slot) {
                        drop(*slot);
                        slot->type_info = undeclared;
                    }
                    break;
                }
                op_Jump:
                case Op::Jump:
                    ip = code + operand(w);
                    break;
                op_JumpIfFalse:
                case Op::JumpIfFalse:
                op_JumpIfTrue:
                case Op::JumpIfTrue: {
                    ulex_value &v = *--sp;
                    bool t = truthy(v);
                    drop(v);
                    if (t == (op_of(w) == Op::JumpIfTrue)) {
                        ip = code + operand(w);
                        // A loop's back edge polls for an interrupt.
                        if (ip <= at && interrupt_requested) interrupted(line());
                    }
                    break;
                }
                op_Loop:
                case Op::Loop:
                    if (interrupt_requested) interrupted(line());
                    ip = code + operand(w);
                    break;
                op_Not:
                case Op::Not:
                op_Truth:
                case Op::Truth: {
                    ulex_value &v = sp[-1];
                    bool t = truthy(v);
                    drop(v);
                    ulex_set_bool(&v, op_of(w) == Op::Not ? !t : t);
                    break;
                }
                op_Negate:
                case Op::Negate:
                op_BitNot:
                case Op::BitNot: {
                    Value r = unary(op_of(w), sp[-1], line());
                    drop(sp[-1]);
                    sp[-1] = r.release();
                    break;
                }
// The labels as written: clang-format reads a label in a macro as an expression.
// clang-format off
#define BINARY(name, token, precedence)                                                            \
    op_##name##Locals:                                                                             \
    case Op::name##Locals:                                                                         \
        if (fast<BinaryOp::name>(base[ip[0]], base[ip[2]], *sp)) {                                 \
            ip += info(Op::name##Locals).words;                                                    \
            goto result;                                                                           \
        }                                                                                          \
        fused(BinaryOp::name, at, base, *fn, *sp);                                                 \
        ip += info(Op::name##Locals).words;                                                        \
        goto result;                                                                               \
    op_##name##Small:                                                                              \
    case Op::name##Small: {                                                                        \
        ulex_value k;                                                                              \
        ulex_set_long(&k, static_cast<int32_t>(ip[2]));                                            \
        if (fast<BinaryOp::name>(base[ip[0]], k, *sp)) {                                           \
            ip += info(Op::name##Small).words;                                                     \
            goto result;                                                                           \
        }                                                                                          \
        fused(BinaryOp::name, at, base, *fn, *sp);                                                 \
        ip += info(Op::name##Small).words;                                                         \
        goto result;                                                                               \
    }                                                                                              \
    op_##name:                                                                                     \
    case Op::name:                                                                                 \
        if (!fast<BinaryOp::name>(sp[-2], sp[-1], sp[-2]))                                         \
            apply(BinaryOp::name, sp, at, base, line());                                           \
        sp -= 2;                                                                                   \
        goto result;
// clang-format on
#include "tokens.def"
                op_AddInt:
                case Op::AddInt: {
                    ulex_value &v = *--sp;
                    if (is_int(v)) {
                        v.value.lval = wrap_add(v.value.lval, then_signed_operand(w));
                    } else {
                        ulex_value k;
                        ulex_set_long(&k, then_signed_operand(w));
                        Value r = binary(BinaryOp::Add, v, k, line());
                        drop(v);
                        v = r.release();
                    }
                    goto result;
                }
                op_Index:
                case Op::Index: {
                    Value r = index(sp[-2], sp[-1], line());
                    drop(sp[-1]);
                    drop(sp[-2]);
                    --sp;
                    sp[-1] = r.release();
                    break;
                }
                op_IndexLocal:
                case Op::IndexLocal:
                    index_variable(base[then_operand(w)], *ip++, base, *--sp, at, *fn);
                    goto result;
                op_IndexGlobal:
                case Op::IndexGlobal:
                    index_variable(stack_[then_operand(w)], *ip++, base, *--sp, at, *fn);
                    goto result;
                op_IndexLocalByLocal:
                case Op::IndexLocalByLocal:
                    index_by_local(base[then_operand(w)], ip, base, *sp, at, *fn);
                    ip += info(Op::IndexLocalByLocal).words;
                    goto result;
                op_IndexGlobalByLocal:
                case Op::IndexGlobalByLocal:
                    index_by_local(stack_[then_operand(w)], ip, base, *sp, at, *fn);
                    ip += info(Op::IndexGlobalByLocal).words;
                    goto result;
                op_NewArray:
                case Op::NewArray:
                    array_init(*sp++);
                    break;
                op_AppendItem:
                case Op::AppendItem:
                    locate(line());
                    array_append(sp[-2], sp[-1]);
                    drop(*--sp);
                    break;
                op_SetItem:
                case Op::SetItem: {
                    ulex_value *element = array_lookup_or_insert(sp[-3], key_of(sp[-2], line()));
                    value_release(*element);
                    *element = sp[-1];
                    --sp;
                    drop(*--sp);
                    break;
                }
                op_ForStart:
                case Op::ForStart: {
                    ulex_value &subject = sp[-1];
                    if (subject.type_info != ULEX_TAG_ARRAY)
                        fail(line(),
                             std::string("cannot iterate over ") + value_kind_noun(subject));
                    ulex_value *hidden = base + operand(w);
                    hidden[0] = subject;
                    ulex_set_long(&hidden[1], 0);
                    --sp;
                    break;
                }
                op_ForNext:
                case Op::ForNext: {
                    if (interrupt_requested) interrupted(line());
                    ulex_value *hidden = base + operand(w);
                    uint32_t exit = ip[0], key = ip[1], value = ip[2];
                    ip += info(Op::ForNext).words;
                    const ulex_array *array = hidden[0].value.arr;
                    auto i = static_cast<size_t>(hidden[1].value.lval);
                    if (i >= array->count) {
                        ip = code + exit;
                        break;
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
                    break;
                }
                op_CallValue:
                case Op::CallValue:
                    fail(line(), std::string("cannot call ") + value_kind_noun(sp[-1]));
                op_Callee:
                case Op::Callee: {
                    CallSite &site = p_.calls[operand(w)];
                    uint64_t now = binding_generation();
                    if (!site.quiet || site.checked != now) {
                        check_callee(site, base, line());
                        site.checked = now;
                    }
                    break;
                }
                op_CallScript:
                case Op::CallScript: {
                    CallSite &site = p_.calls[operand(w)];
                    const FunctionCode &callee = p_.functions[site.function];
                    if (interrupt_requested) interrupted(line());
                    if (frames_.size() >= max_call_depth)
                        fail(line(), "call depth limit exceeded in " + callee.name + "()");
                    size_t pins = pins_.size();
                    if (site.ref_count != 0) {
                        ulex_value *args = sp - site.argc - site.ref_keys;
                        bind_places(site, base, args, line());
                        pin_places(site, base, args, line());
                        sp = args + site.argc;
                    }
                    frames_.push_back(
                        Frame{fn, ip, static_cast<size_t>(base - stack_.get()), pins});
                    base = sp - site.argc;
                    for (uint32_t i = callee.params; i < callee.slots; ++i)
                        base[i].type_info = undeclared;
                    sp = base + callee.slots;
                    fn = &callee;
                    code = fn->code.data();
                    ip = code;
                    break;
                }
                op_CallBuiltin:
                case Op::CallBuiltin: {
                    CallSite &site = p_.calls[operand(w)];
                    if (interrupt_requested) interrupted(line());
                    ulex_value *args = sp - site.argc - site.ref_keys;
                    call_builtin(site, base, args, site.line);
                    sp = args + 1;
                    break;
                }
                op_CallModule:
                case Op::CallModule: {
                    CallSite &site = p_.calls[then_operand(w)];
                    if (interrupt_requested) interrupted(line());
                    ulex_value *args = sp - site.argc - site.ref_keys;
                    call_module(site, base, args, site.line);
                    sp = args + 1;
                    // A signal that came while the call waited (for a key, say)
                    // stops the script there, even if nothing follows it.
                    if (interrupt_requested) interrupted(line());
                    if (then_of(w) == Then::Drop) drop(*--sp);
                    break;
                }
                op_Place:
                case Op::Place: {
                    CallSite &site = p_.calls[operand(w)];
                    const RefArg &ref = p_.refs[site.first_ref + *ip++];
                    make_place(site, ref, base, sp - ref.keys, line());
                    break;
                }
                op_Return:
                case Op::Return:
                op_ReturnNull:
                case Op::ReturnNull: {
                    ulex_value result;
                    if (op_of(w) == Op::Return)
                        result = *--sp;
                    else
                        ulex_set_null(&result);
                    if (frames_.empty()) {
                        drop(result);
                        top_ = static_cast<size_t>(sp - stack_.get()); // released by run()
                        return;
                    }
                    while (sp > base) drop(*--sp);
                    *sp++ = result;
                    Frame caller = frames_.back();
                    frames_.pop_back();
                    release_pins(caller.pins);
                    fn = caller.fn;
                    code = fn->code.data();
                    ip = caller.ip;
                    base = stack_.get() + caller.base;
                    break;
                }
                default: // every operation the compiler emits has its case
                    __builtin_unreachable();
                }
                continue;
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
        } catch (...) {
            top_ = static_cast<size_t>(sp - stack_.get());
            failed_line_ = line();
            throw;
        }
    }
#pragma GCC diagnostic pop
};

} // namespace

int run(Program &&program, const std::string &file, const std::vector<std::string> &args,
        void (*end)()) {
    // A program parsed without the loader is one file.
    std::vector<SourceFile> files = program.files;
    if (files.empty()) files.push_back(SourceFile{file, 1});
    CompiledProgram code;
    try {
        compile(program, code);
        program = Program{};
    } catch (const ScriptError &e) {
        const SourceFile &f = file_of(files, e.line);
        set_location(f.name.c_str(), e.line - f.first_line + 1);
        report_error(e.message);
        end();
        return 1;
    }
    return Machine(code, files).run(args, end);
}

} // namespace ulex::script
