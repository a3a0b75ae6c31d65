// The machine's calls beyond a call by name: of any value holding a function,
// from a built-in back into the script (sort's less), and the unwinding of
// an error to the try that catches it; and the counted and character loops'
// steps that are not on every iteration's path.
#include "machine_state.hpp"

#include "builtin_args.hpp"
#include "utf8.hpp"

#include "kinds.hpp"
#include "misfits.hpp"

namespace ulex::script {

namespace vm {

// Calls share one stack layout: the function value, its arguments above it and, where a call site
// passes variables by reference, the keys of their elements above those. The result ends up in the
// function value's slot, whether a built-in or module function ran at once or a script function's
// code was handed back to be executed. A call from a built-in runs one level deeper, and each
// handler's level keeps an error from jumping past that built-in to an outer try. Unwinding drops
// stack values and cuts frames, paths and handlers back to recorded sizes.
thread_local Machine *Machine::running_ = nullptr;

Value Machine::call_from_builtin(const ulex_value &f, std::span<const ulex_value> args) {
    ulex_value *callee = native_top_;
    auto argc = static_cast<uint32_t>(args.size());
    if (f.type_info != ULEX_TAG_FUNCTION) not_callable(f, nullptr, native_line_);
    // With no call site, no argument counts as a variable, so a callee taking one of them by
    // reference is refused. It has to happen here, because call_value_checked skips the check when
    // it has no site.
    check_arguments(*static_cast<const Callable *>(f.value.fn->callee), argc, nullptr,
                    native_line_);
    // One slot for the function and one for each argument: a call with two arguments needs three.
    if (static_cast<size_t>(stack_end_ - callee) < argc + 1)
        fail(native_line_, "call depth limit exceeded");
    value_copy(callee[0], f);
    for (uint32_t i = 0; i < argc; ++i) value_copy(callee[1 + i], args[i]);
    // Runs on a throw as well, so a built-in that calls back many times, as a sort does, starts
    // every call from the same slot and level.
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
    // The frame the callee returns to leads into boundary_'s code, not into a script caller's. It
    // notes the count of paths, so that those made during the call can be released.
    const Frame boundary{&boundary_, boundary_.code.data(),
                         static_cast<size_t>(callee - stack_.get()), paths_.size()};
    const FunctionCode *fn = call_value(callee, argc, nullptr, nullptr, native_line_, &boundary);
    // Null means that a built-in or module function has finished, with its result in callee[0]; a
    // script function still has to run.
    if (fn) execute(fn, callee, callee + fn->slots);
    return Value::adopt(callee[0]);
}

void Machine::not_callable(const ulex_value &v, const CallSite *site, int line) {
    if (site && !p_.names[site->name_site].name.empty())
        fail(line, "cannot call " + quoted(p_.names[site->name_site].name) +
                       ": it is a variable holding " + value_kind_noun(v));
    fail(line, std::string("cannot call ") + value_kind_noun(v));
}

// Only a script function's argument count is checked here. By-reference positions are checked for
// every kind of callee: if position 1 needs a variable and the site lists only position 0, the
// error names argument 2.
void Machine::check_arguments(const Callable &c, uint32_t argc, const CallSite *site, int line) {
    if (c.target == CallSite::Target::ScriptFn && argc != c.params)
        fail(line, c.name + "(): " + count_misfit(c.params, c.params, argc));
    if (!c.references) return;
    for (uint32_t i = 0; i < argc; ++i) {
        if (!c.by_reference(p_.functions, i)) continue;
        bool variable = false;
        if (site)
            for (const RefArg &ref : p_.refs_of(*site)) variable = variable || ref.position == i;
        if (!variable) fail(line, c.name + "(): " + variable_misfit(i + 1));
    }
}

void Machine::bind_references(const Callable &c, const CallSite &site, ulex_value *base,
                              ulex_value *args, int line) {
    bool script = c.target == CallSite::Target::ScriptFn;
    // The keys lie above the arguments, in the order of the site's references: with two arguments
    // whose references have 2 and 1 keys, they are args[2], args[3] and args[4].
    ulex_value *keys = args + site.argc;
    for (const RefArg &ref : p_.refs_of(site)) {
        if (c.by_reference(p_.functions, ref.position)) {
            ulex_value &arg = args[ref.position];
            ulex_value *var = variable(p_.names[ref.name_site], base);
            drop(arg);
            // An element given to a script function, or a variable that is itself an element
            // reference, is bound as a path; otherwise walk finds the place now and the argument
            // refers to it directly.
            if (script && (ref.keys > 0 || var->type_info == element_reference)) {
                bind_path(var, keys, ref, &p_.functions[c.function], arg);
            } else {
                arg.value.ref = walk(target(*var, true, line), keys, ref.keys, true, line);
                arg.type_info = ULEX_TAG_REFERENCE;
            }
        }
        // Passed over even when the parameter takes a value, or the next reference would read the
        // wrong keys.
        keys += ref.keys;
    }
    // A script function's frame takes the stack from the arguments up: the
    // keys go now, those of element paths taken already.
    if (script)
        for (ulex_value *k = args + site.argc; k != keys; ++k) drop(*k);
}

const FunctionCode *Machine::call_value_checked(const Callable &c, ulex_value *callee,
                                                uint32_t argc, const CallSite *site,
                                                ulex_value *base, int line, const Frame *caller) {
    ulex_value *args = callee + 1;
    // Built-in and module functions still have the keys above their arguments when invoked, so
    // they are told how many; for a script function bind_references has dropped them.
    uint32_t keys = site ? site->ref_keys : 0;
    if (site) {
        check_arguments(c, argc, site, line);
        bind_references(c, *site, base, args, line);
    }
    switch (c.target) {
    case CallSite::Target::ScriptFn:
        return enter(c, callee, argc, line, caller);
    case CallSite::Target::BuiltinFn:
        invoke_builtin(*c.builtin, args, argc, keys, line);
        break;
    default:
        invoke_module(*c.module, args, argc, keys, line);
        break;
    }
    // The result was left in args[0], even for a call without arguments. The function value is
    // dropped only once its slot holds the result, so the slot never shows a released value.
    ulex_value held = callee[0];
    move_fields(callee[0], args[0]);
    drop(held);
    return nullptr;
}

const FunctionCode *Machine::call_through(const CallSite &site, ulex_value *callee,
                                          ulex_value *base, const FunctionCode &fn,
                                          const uint32_t *at) {
    int line = line_at(fn, at);
    if (interrupt_requested) interrupted(line);
    return call_value(callee, site.argc, &site, base, line, nullptr);
}

void Machine::start_range(ulex_value *hidden, ulex_value *args, uint32_t argc, int line) {
    // A count of 0 stands if counted_range throws a warning, so the loop then runs no iterations.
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

// The hidden slots hold the string, the next byte offset and the next character's index. For "aé",
// of three bytes, the offsets are 0 and 1 and the keys 0 and 1; at offset 3 the loop ends.
bool Machine::next_character(ulex_value *hidden, ulex_value *base, uint32_t key, uint32_t value) {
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

Value Machine::error_array(const ScriptError &e) const {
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

bool Machine::catch_error(const ScriptError &e, ulex_value *sp, Resume &resume) {
    // A handler of another level belongs to an execution beneath a running built-in, which must be
    // left first.
    if (!e.catchable || handlers_.empty() || handlers_.back().level != level_) return false;
    Handler h = handlers_.back();
    // Removed before the catch code runs, so an error thrown there goes to the next handler out.
    handlers_.pop_back();
    Value error = error_array(e);
    for (ulex_value *to = stack_.get() + h.sp; sp > to;) drop(*--sp);
    frames_.resize(h.frames);
    release_paths(h.paths);
    *sp++ = error.release();
    resume = Resume{h.fn, stack_.get() + h.base, sp, h.target};
    return true;
}

void Machine::leave(size_t entry_frames, ulex_value *entry, ulex_value *sp, int line) {
    // The innermost execution leaves first, so the levels an error passes through afterwards do
    // not overwrite its line.
    if (failed_line_ == 0) failed_line_ = line;
    // At the outermost level nothing is unwound; only the stack's height is recorded.
    if (level_ == 0) {
        top_ = static_cast<size_t>(sp - stack_.get());
        return;
    }
    while (sp > entry) drop(*--sp);
    // Read from the entry frame before the resize below removes it.
    release_paths(frames_[entry_frames - 1].paths);
    frames_.resize(entry_frames - 1);
    while (!handlers_.empty() && handlers_.back().level == level_) handlers_.pop_back();
}

} // namespace vm

Value call_function_value(const ulex_value &function, std::span<const ulex_value> args) {
    // Needs a machine running on this thread, as running_ is kept per thread.
    return vm::Machine::running()->call_from_builtin(function, args);
}

} // namespace ulex::script
