// The machine's cold paths: what a name means (a variable, a & parameter's
// target, a constant), places reached through keys, the operators' general
// cases, and calls' checks, by-reference bindings and built-in calls.
#include "machine_state.hpp"

#include "constants.hpp"
#include "diagnostics.hpp"
#include "kinds.hpp"
#include "loader.hpp"
#include "misfits.hpp"

namespace ulex::script::vm {

ulex_value *Machine::reach(const ulex_value &v, bool write, int line) {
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

void Machine::lost(const ElementPath &path, int line) {
    fail(line, path.fn->name + "(): & parameter " + quoted(path.fn->param_names[path.param]) +
                   " no longer leads into an array");
}

// The value of the & parameter in `slot`, into `out`.
void Machine::read_reference(ulex_value &slot, ulex_value &out, int line) {
    if (const ulex_value *v = target(slot, false, line))
        value_copy(out, *v);
    else
        ulex_set_null(&out);
}

const ulex_value *Machine::constant(NameSite &site) {
    uint64_t now = binding_generation();
    if (site.generation != now) {
        site.constant = find_constant(site.name);
        site.generation = now;
    }
    return site.constant;
}

bool Machine::is_function(std::string_view name) const {
    for (const FunctionCode &f : p_.functions)
        if (!f.name.empty() && f.name == name) return true;
    return find_builtin(name) || find_function(name);
}

// A name without a variable holding a value: a constant, or an error.
void Machine::read_name(NameSite &site, ulex_value *base, ulex_value &out, int line) {
    if (ulex_value *v = variable(site, base)) return read_reference(*v, out, line);
    if (const ulex_value *c = constant(site)) return value_copy(out, *c);
    if (is_function(site.name))
        fail(line, "function " + quoted(site.name) + " used as a value; call it with ()");
    fail(line, "unknown name " + quoted(site.name));
}

std::string Machine::key_text(const ArrayKey &key) {
    return key.is_int ? std::to_string(key.i) : "\"" + std::string(key.s) + "\"";
}

// Follows keys from a variable's slot, separating each array on the way so
// a write lands in this variable's own copy. The last key's element is
// inserted as null when missing if `insert_last`; other missing keys are
// errors. `visit` sees every slot the walk goes through.
template <class Visit>
ulex_value *Machine::walk(ulex_value *slot, const ulex_value *keys, uint32_t count,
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

ulex_value *Machine::walk(ulex_value *slot, const ulex_value *keys, uint32_t count,
                          bool insert_last, int line) {
    return walk(slot, keys, count, insert_last, line, [](const ulex_value *) {});
}

// The element a[k]... reads as (null when a key is missing), for a[k] op= v.
Value Machine::get_index(PlaceSite &place, ulex_value *base, const ulex_value *keys, int line) {
    Value v = Value::copy_of(assigned(p_.names[place.name_site], base, line));
    for (uint32_t i = 0; i < place.keys; ++i) v = index(v.raw(), keys[i], line);
    return v;
}

// name ..= v: a string no other value shares takes the text where it is.
void Machine::append_text(NameSite &site, ulex_value *base, ulex_value &tail, int line) {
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

// The name's checks that come before its arguments run.
void Machine::check_callee(CallSite &site, ulex_value *base, int line) {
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
void Machine::make_place(CallSite &site, const RefArg &ref, ulex_value *base, ulex_value *keys,
                         int line) {
    const std::string &fn = p_.names[site.name_site].name;
    if (!ref.is_place) fail(line, fn + "(): " + variable_misfit(ref.position + 1));
    NameSite &name = p_.names[ref.name_site];
    ulex_value *slot = declared(name, base, line);
    if (!slot) {
        if (ref.keys > 0) fail(line, "unknown name " + quoted(name.name));
        if (find_constant(name.name)) fail(line, fn + "(): " + variable_misfit(ref.position + 1));
        slot = ref.declare_global ? &stack_[ref.declare] : &base[ref.declare];
        ulex_set_null(slot);
    }
    walk(slot, keys, ref.keys, true, line);
}

// The by-reference positions take the places of their variables. A
// handler may write them in any order; writing one whose value holds
// another's place would free that place under it.
void Machine::bind_places(CallSite &site, ulex_value *base, ulex_value *args, int line) {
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
                        fail(line,
                             fn + "(): " + nested_misfit(inner.position + 1, outer.position + 1));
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
void Machine::bind_paths(CallSite &site, ulex_value *base, ulex_value *args,
                         const FunctionCode &callee) {
    ulex_value *keys = args + site.argc;
    for (const RefArg &ref : p_.refs_of(site)) {
        ulex_value *var = variable(p_.names[ref.name_site], base);
        if (ref.keys > 0 || var->type_info == element_reference)
            bind_path(var, keys, ref, &callee, args[ref.position]);
        keys += ref.keys;
    }
    for (ulex_value *k = args + site.argc; k != keys; ++k) drop(*k);
}

void Machine::bind_path(ulex_value *var, ulex_value *keys, const RefArg &ref,
                        const FunctionCode *callee, ulex_value &arg) {
    ElementPath path{var, path_keys_.size(), ref.keys, callee, ref.position};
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
    arg.type_info = element_reference;
    arg.value.lval = static_cast<int64_t>(paths_.size());
    paths_.push_back(path);
}

// A built-in that calls back (sort's less) may change the arrays its element
// arguments lie in: their variables' arrays are held until it returns, so
// that the elements stay where they are.
void Machine::call_builtin(CallSite &site, ulex_value *base, ulex_value *args, int line) {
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

void Machine::warn(int line, const std::string &message) {
    locate(line);
    report(ULEX_SEVERITY_WARNING, message);
}

} // namespace ulex::script::vm
