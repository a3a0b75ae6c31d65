// Constants: the process-wide table of persistent constants registered at
// start-up, and the calling thread's table for those registered during its
// requests; names are free in both before one is taken.
#include "constants.hpp"

#include "diagnostics.hpp"
#include "threads.hpp"
#include "value.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

namespace ulex {
namespace {

// Written only at module start-up, outside any request; read by every thread.
// Never destroyed: it lasts until the process ends, and taking it apart at exit
// would only cost time.
ConstantTable &g_persistent = *new ConstantTable;

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string folded(std::string_view name) {
    std::string out(name);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

const Constant *find_visible(std::string_view name) {
    if (const Constant *c = this_thread().constants.find(name)) return c;
    return g_persistent.find(name);
}

// Takes over value: kept by the table, or released when the name is taken.
int register_constant(std::string_view name, const ulex_value &value, uint32_t flags,
                      int32_t module_number) {
    ulex_value v = value;
    if (name.empty() || find_visible(name)) {
        report(ULEX_SEVERITY_NOTICE, "Constant " + std::string(name) + " already defined");
        value_release(v);
        return -1;
    }
    ThreadState &t = this_thread();
    Constant c{v, flags, module_number};
    if ((flags & ULEX_CONST_PERSISTENT) && !t.in_request)
        g_persistent.add(name, c);
    else
        t.constants.add(name, c);
    bindings_changed();
    return 0;
}

} // namespace

const Constant *ConstantTable::find(std::string_view name) const {
    if (auto it = exact_.find(name); it != exact_.end()) return &it->second;
    if (folded_.empty()) return nullptr;
    // Names of ordinary length are folded on the stack.
    char buf[128];
    if (name.size() > sizeof buf) {
        auto it = folded_.find(folded(name));
        return it == folded_.end() ? nullptr : &it->second;
    }
    std::transform(name.begin(), name.end(), buf, lower);
    auto it = folded_.find(std::string_view(buf, name.size()));
    return it == folded_.end() ? nullptr : &it->second;
}

void ConstantTable::add(std::string_view name, const Constant &c) {
    if (c.flags & ULEX_CONST_CS)
        exact_.emplace(std::string(name), c);
    else
        folded_.emplace(folded(name), c);
}

void ConstantTable::drop_if(const std::function<bool(const Constant &)> &drop) {
    // Released after the tables are settled: a resource's destructor may run.
    std::vector<ulex_value> dropped;
    for (auto *table : {&exact_, &folded_}) {
        for (auto it = table->begin(); it != table->end();) {
            if (drop(it->second)) {
                dropped.push_back(it->second.value);
                it = table->erase(it);
            } else {
                ++it;
            }
        }
    }
    for (ulex_value &v : dropped) value_release(v);
}

void drop_request_constants(ThreadState &t) {
    t.constants.drop_if([](const Constant &c) { return !(c.flags & ULEX_CONST_PERSISTENT); });
    bindings_changed();
}

std::atomic<uint64_t> g_binding_generation{0};

const ulex_value *find_constant(std::string_view name) {
    const Constant *c = find_visible(name);
    return c ? &c->value : nullptr;
}

} // namespace ulex

using namespace ulex;

extern "C" int moru_register_long_constant(const char *name, size_t len, int64_t value, int flags,
                                           int module_number) {
    ulex_value v;
    ulex_set_long(&v, value);
    return register_constant(name ? std::string_view(name, len) : std::string_view(), v,
                             static_cast<uint32_t>(flags), module_number);
}

extern "C" int moru_register_constant(ulex_constant *c) {
    std::string name = c->name ? std::string(c->name->val, c->name->len) : std::string();
    if (c->name) string_release(c->name);
    c->name = nullptr;
    return register_constant(name, c->value, c->flags, c->module_number);
}

extern "C" int moru_constant_exists(const char *name, size_t len) {
    return name && find_visible(std::string_view(name, len)) ? 1 : 0;
}
