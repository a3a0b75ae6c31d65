// The virtual machine: a stack machine over the compiled program. Each call
// of a script function is a frame on its own frame stack (the C stack does not
// grow with script recursion); a frame's variables are the slots at its base,
// its operands above them. Module calls take their arguments in place from the
// stack. Values follow the engine's copy-on-write rules: a write through a
// variable or an element separates the array holding it first. The stack is
// mapped once, as large as the call depth limit lets it grow: a & parameter
// refers to its caller's variable by address, which therefore never moves.
#include "machine.hpp"

#include "machine_state.hpp"

#include "compiler.hpp"

#include "calls.hpp"
#include "constants.hpp"
#include "diagnostics.hpp"
#include "kinds.hpp"
#include "string_order.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace ulex::script {

volatile std::sig_atomic_t interrupt_requested = 0;

namespace vm {

// a[k]... = v and a[] = v; the value lies under the keys (above them for op=).
inline void Machine::set_index(PlaceSite &place, ulex_value *base, ulex_value *keys, int line) {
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

// GetIndex: the element a[k]... reads as (null when a key is missing) into
// *sp, above the keys. Out of the loop, as is write_place, so that the loop's
// other operations keep their registers.
void Machine::read_place(PlaceSite &place, ulex_value *base, ulex_value *sp, const uint32_t *at,
                         const FunctionCode &fn) {
    const ulex_value *keys = sp - place.keys;
    if (const ulex_value *a = direct_array(place, base, keys[0])) {
        const ulex_value *e = array_find(a->value.arr, array_key(keys[0]));
        if (e)
            copy(*sp, *e);
        else
            ulex_set_null(sp);
        return;
    }
    *sp = get_index(place, base, keys, line_at(fn, at)).release();
}

// SetIndex on a one-key place whose variable's slot is known: the value
// stored; the stack's new top is returned.
ulex_value *Machine::write_place(PlaceSite &place, ulex_value *base, ulex_value *sp,
                                 const uint32_t *at, const FunctionCode &fn) {
    ulex_value *keys = sp - place.keys - (place.compound ? 1 : 0);
    ulex_value *bottom = place.compound ? keys : keys - 1;
    // One key of a variable known here: its slot, without resolving the
    // name, and the element found once.
    if (ulex_value *a = direct_array(place, base, keys[0])) {
        ulex_value &value = place.compound ? keys[1] : keys[-1];
        if (!write_list_element(*a, keys[0], value)) {
            // An array held only here has nothing to separate: an element it
            // has is found as a read finds it.
            ArrayKey key = array_key(keys[0]);
            ulex_value *e = a->value.arr->refcount == 1 ? array_find(a->value.arr, key) : nullptr;
            if (!e) e = array_lookup_or_insert(*a, key);
            drop(*e);
            move_fields(*e, value);
            drop(keys[0]);
        }
        return bottom; // the value moved, an integer key holds nothing
    }
    set_index(place, base, keys, line_at(fn, at));
    while (sp > bottom) drop(*--sp);
    return sp;
}

// `x .. y` appends to x's string where it lies when nothing else holds it:
// a string made by the expression, or the variable that the store fused
// with `at` puts the result back into (`s = s .. y`), held only by it and
// the operand. A string grown by n appends then takes time linear in n.
// False for the general path.
[[gnu::always_inline]] inline bool Machine::concat_in_place(ulex_value *top, const uint32_t *at,
                                                            ulex_value *base, int line) {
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
inline bool Machine::fused_append(const uint32_t *at, ulex_value *base, ulex_value &out, int line) {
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

// A fused operation the integer path did not decide: its operands read as a
// name would be, at their own lines, then the general operator; the result into `out`.
inline void Machine::fused(BinaryOp op, const uint32_t *at, ulex_value *base,
                           const FunctionCode &fn, ulex_value &out) {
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
inline void Machine::apply(BinaryOp op, ulex_value *top, const uint32_t *at, ulex_value *base,
                           int line) {
    if (op == BinaryOp::Concat && concat_in_place(top, at, base, line)) return;
    // Two strings compared, as text read a character at a time compares
    // them: decided here, with no result value made and handed back.
    if (op >= BinaryOp::Equal && op <= BinaryOp::GreaterEqual &&
        top[-2].type_info == ULEX_TAG_STRING && top[-1].type_info == ULEX_TAG_STRING) {
        const ulex_string &a = *top[-2].value.str, &b = *top[-1].value.str;
        bool result;
        if (op == BinaryOp::Equal || op == BinaryOp::NotEqual) {
            result =
                a.len == b.len &&
                (a.len == 0 || (a.val[0] == b.val[0] &&
                                (a.len == 1 || std::memcmp(a.val + 1, b.val + 1, a.len - 1) == 0)));
            if (op == BinaryOp::NotEqual) result = !result;
        } else {
            int order = string_order(a, b);
            result = op == BinaryOp::Less        ? order < 0
                     : op == BinaryOp::LessEqual ? order <= 0
                     : op == BinaryOp::Greater   ? order > 0
                                                 : order >= 0;
        }
        drop(top[-1]);
        drop(top[-2]);
        ulex_set_bool(&top[-2], result);
        return;
    }
    Value r = binary(op, top[-2], top[-1], line);
    drop(top[-1]);
    drop(top[-2]);
    top[-2] = r.release();
}

int Machine::run(const std::vector<std::string> &args, void (*end)()) {
    const FunctionCode &top = p_.functions[0];
    size_t frame = 0;
    for (const FunctionCode &f : p_.functions)
        frame = std::max<size_t>(frame, f.slots + f.max_stack);
    // Mapped, not allocated: the pages of a large stack are only taken as
    // calls reach them, and they start zero (no value tag is zero). One value
    // past the end takes the null a ReturnNull pushes.
    size_t size = top.slots + top.max_stack + std::min(max_call_depth * frame, stack_budget);
    size_t bytes = (size + 1) * sizeof(ulex_value);
    void *pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (pages == MAP_FAILED) throw std::bad_alloc();
    stack_ = std::unique_ptr<ulex_value[], Mapped>(static_cast<ulex_value *>(pages), Mapped{bytes});
    stack_end_ = stack_.get() + size;
    for (uint32_t i = 0; i < top.slots; ++i) stack_[i].type_info = undeclared;
    Value argv = Value::new_array();
    for (const std::string &a : args) {
        Value s = Value::string(a);
        array_append(argv.raw(), s.raw());
    }
    stack_[0] = argv.release();
    top_ = top.slots;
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
void Machine::execute(const FunctionCode *fn, ulex_value *base, ulex_value *sp) {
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
    // The conditional jump an operation's word w names, on its value's truth
    // (as at `result` below, for a comparison's bool made in registers).
    auto branch = [&](uint32_t w, bool truth) __attribute__((always_inline)) {
        if (truth != then_jumps_if_true(w)) {
            ++ip;
            return;
        }
        at = ip;
        ip = code + operand(*ip);
        if (ip <= at && interrupt_requested) interrupted(line());
    };
    // The store an operation's word w names, of its value v (as at `result`
    // below, for a value made in registers); false when v is to be pushed.
    auto stored = [&](uint32_t w, const ulex_value &v) __attribute__((always_inline)) {
        if (then_jumps(w) || !then_stores(w)) return false;
        ulex_value &slot = base[operand(*ip)];
        uint32_t old = slot.type_info;
        if (old == undeclared) return false;
        // A plain value of the same kind keeps its tag: one store fewer on
        // every `i = i + 1`, and the store unit is what a loop that calls
        // curses waits on.
        if (old == v.type_info && old <= 0xFFu) {
            slot.value = v.value;
        } else {
            drop(slot);
            move_fields(slot, v);
        }
        ip += width(Op::SetLocal);
        return true;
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
                        copy(*sp, *slot.value.ref);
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
                    read_place(p_.places[operand(w)], base, sp, at, *fn);
                    ++sp;
                    vmbreak;
                }
                vmcase(SetIndex) {
                    PlaceSite &place = p_.places[operand(w)];
                    // An element of a list held by a variable known here, in place.
                    if (place.keys == 1 && !place.compound && !place.append &&
                        place.direct != no_slot &&
                        write_list_element(place.direct_global ? stack_[place.direct]
                                                               : base[place.direct],
                                           sp[-1], sp[-2])) {
                        sp -= 2;
                        vmbreak;
                    }
                    if (place.keys == 1 && !place.append && place.direct != no_slot) {
                        sp = write_place(place, base, sp, at, *fn);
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
// The bodies in the macro as written: clang-format would reflow them.
// clang-format off
// The integer forms of a fused operation on l and r, `words` long: a
// comparison's bool goes straight to the jump that takes it, any other
// value (never a bool) to the store that takes it.
#define FUSED_FAST(name, l, r, words)                                                              \
    if constexpr (compares(BinaryOp::name)) {                                                      \
        if (is_int(l) && is_int(r)) {                                                              \
            bool truth = int_compare<BinaryOp::name>((l).value.lval, (r).value.lval);              \
            ip += words;                                                                           \
            if (then_jumps(w)) {                                                                   \
                branch(w, truth);                                                                  \
                vmbreak;                                                                           \
            }                                                                                      \
            ulex_value v;                                                                          \
            ulex_set_bool(&v, truth);                                                              \
            if (!stored(w, v)) move_fields(*sp++, v);                                              \
            vmbreak;                                                                               \
        }                                                                                          \
    } else {                                                                                       \
        ulex_value v;                                                                              \
        if (fast<BinaryOp::name>(l, r, v)) {                                                       \
            ip += words;                                                                           \
            if (!stored(w, v)) move_fields(*sp++, v);                                              \
            vmbreak;                                                                               \
        }                                                                                          \
    }
#define BINARY(name, token, precedence)                                                            \
    vmcase(name##Locals) {                                                                         \
        FUSED_FAST(name, base[ip[0]], base[ip[2]], info(Op::name##Locals).words)                   \
        fused(BinaryOp::name, at, base, *fn, *sp);                                                 \
        ip += info(Op::name##Locals).words;                                                        \
        goto result;                                                                               \
    }                                                                                              \
    vmcase(name##Const) {                                                                          \
        ulex_value k;                                                                              \
        ulex_set_long(&k, signed_word(ip[2]));                                                     \
        FUSED_FAST(name, base[ip[0]], k, info(Op::name##Const).words)                              \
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
#undef FUSED_FAST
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
                    ulex_value *element = array_lookup_or_insert(sp[-3], key_of(sp[-2], line()));
                    value_release(*element);
                    *element = sp[-1];
                    --sp;
                    drop(*--sp);
                    vmbreak;
                }
                vmcase(ForStart) {
                    ulex_value &subject = sp[-1];
                    if (subject.type_info != ULEX_TAG_ARRAY && subject.type_info != ULEX_TAG_STRING)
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
                    ulex_array *array = hidden[0].value.arr;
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
                    // An array the loop alone holds (split's, read_lines')
                    // gives up each value it passes, as no one can see it
                    // again: the value moves rather than being shared, and
                    // goes as soon as the variable lets go of it.
                    if (array->refcount == 1) {
                        base[value] = *e.value; // whole, as the variable's reads load it
                        ulex_set_null(e.value);
                    } else {
                        value_copy(base[value], *e.value);
                    }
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
                    if (!next_in_range(hidden, variable)) ip = code + exit;
                    vmbreak;
                }
                vmcase(RangeLoop) {
                    if (interrupt_requested) interrupted(line());
                    ulex_value *hidden = base + operand(w);
                    uint32_t body = ip[0];
                    ulex_value &variable = base[ip[1]];
                    ip += info(Op::RangeLoop).words;
                    if (next_in_range(hidden, variable)) ip = code + body;
                    vmbreak;
                }
                vmcase(CallValue) {
                    const CallSite &site = p_.calls[operand(w)];
                    ulex_value *callee = sp - site.argc - site.ref_keys - 1;
                    // A script function taking its arguments by value enters here.
                    const FunctionCode *next =
                        plain_script(*callee, site) && !interrupt_requested
                            ? enter(callable(*callee), callee, site.argc, line(), nullptr)
                            : call_through(site, callee, base, *fn, at);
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
                vmcase(CallLocal) {
                    const CallSite &site = p_.calls[operand(w)];
                    const ulex_value &f = base[*ip++];
                    ulex_value *args = sp - site.argc - site.ref_keys;
                    const FunctionCode *next;
                    if (plain_script(f, site) && !interrupt_requested) {
                        // The variable holds the function through the call: its
                        // frame takes the arguments where they are.
                        next = &room_for(callable(f), args, line());
                        fill_frame(*f.value.fn, *next, args, site.argc);
                    } else {
                        // Any other call as CallValue makes it, the value below its arguments.
                        for (ulex_value *v = sp; v != args; --v) move_fields(*v, v[-1]);
                        value_copy(*args, f);
                        ++sp;
                        next = call_through(site, args, base, *fn, at);
                    }
                    // From here as CallValue: written out twice, as one step shared
                    // by a jump or a lambda costs the direct and value calls 2-3%.
                    if (!next) {
                        sp = args + 1;
                        vmbreak;
                    }
                    frames_.push_back(
                        Frame{fn, ip, static_cast<size_t>(base - stack_.get()), paths_.size()});
                    base = args;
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
                    check_site(p_.calls[operand(w)], base, *fn, at);
                    vmbreak;
                }
                vmcase(CheckCallScript) {
                    check_site(p_.calls[operand(w)], base, *fn, at);
                    vmfallthrough
                }
                vmcase(CallScript) {
                    CallSite &site = p_.calls[operand(w)];
                    const FunctionCode &callee = p_.functions[site.function];
                    if (interrupt_requested) interrupted(line());
                    if (frames_.size() >= max_call_depth ||
                        static_cast<size_t>(stack_end_ - sp) < callee.slots + callee.max_stack)
                        fail(line(), "call depth limit exceeded in " + callee.name + "()");
                    size_t paths = paths_.size();
                    if (site.ref_count != 0) {
                        ulex_value *args = sp - site.argc - site.ref_keys;
                        if (!bind_variables(site, base, args)) {
                            bind_places(site, base, args, line());
                            bind_paths(site, base, args, callee);
                        }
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
                    // As after a module call: a signal that ended a wait (sleep,
                    // run, an open of a pipe) stops the script at this call.
                    if (interrupt_requested) interrupted(line());
                    vmbreak;
                }
                vmcase(CallModule) {
                    CallSite &site = p_.calls[then_operand(w)];
                    if (interrupt_requested) interrupted(line());
                    ulex_value *args = sp - site.argc - site.ref_keys;
                    if (site.ref_count != 0) bind_places(site, base, args, site.line);
                    ulex_value &result =
                        call_native(*site.module, args, site.argc, site.ref_keys, site.line);
                    sp = args;
                    if (result_of(w) == CallResult::Dropped)
                        drop(result);
                    else
                        move_fields(*sp++, result);
                    // A signal that came while the call waited (for a key, say)
                    // stops the script there, even if nothing follows it.
                    if (interrupt_requested) interrupted(line());
                    vmbreak;
                }
                vmcase(Place) {
                    CallSite &site = p_.calls[operand(w)];
                    const RefArg &ref = p_.refs[site.first_ref + *ip++];
                    if (!is_bound_variable(ref, base))
                        make_place(site, ref, base, sp - ref.keys, line());
                    vmbreak;
                }
                vmcase(Ref) {
                    sp->value.ref = &base[operand(w)];
                    sp->type_info = ULEX_TAG_REFERENCE;
                    ++sp;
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
                    Frame caller = frames_.back();
                    frames_.pop_back();
                    release_paths(caller.paths);
                    fn = caller.fn;
                    code = fn->code.data();
                    ip = caller.ip;
                    base = stack_.get() + caller.base;
                    // A call made as a statement: its Pop is done here, with no dispatch.
                    if (op_of(*ip) == Op::Pop) {
                        drop(result);
                        ++ip;
                    } else {
                        *sp++ = result;
                    }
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
#undef vmdispatch
#undef vmcase
#undef vmfallthrough
#undef vmdefault
#undef vmbreak

} // namespace vm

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
    return vm::Machine(code, files).run(args, end);
}

} // namespace ulex::script
