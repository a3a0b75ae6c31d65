// Resources: kinds registered by modules at start-up, and the resources of the
// calling thread's request, each destroyed exactly once (deleted, last
// reference dropped, or request end) while its struct lives on for its holders.
#include "resources.hpp"

#include "diagnostics.hpp"
#include "threads.hpp"

#include <string>
#include <vector>

namespace ulex {
namespace {

struct Kind {
    ulex_resource_dtor dtor;
    std::string name;
    int module_number;
};

// Written only at module start-up; kind id n is at n - 1.
std::vector<Kind> g_kinds;

const Kind *kind_of(int32_t id) {
    if (id < 1 || static_cast<size_t>(id) > g_kinds.size()) return nullptr;
    return &g_kinds[id - 1];
}

// The destruction holds a reference of its own: a destructor may let go of a
// value that held the last other reference to this very resource (a panel's
// user value naming its panel), which must not free it under the destructor.
void destroy(ulex_resource *res) {
    const Kind *kind = kind_of(res->kind);
    res->kind = -1; // first, so a destructor that looks at it finds it dead
    this_thread().resources.erase(res->id);
    ++res->refcount;
    if (kind && kind->dtor) kind->dtor(res);
    res->ptr = nullptr;
    resource_release(res);
}

} // namespace

void resource_release(ulex_resource *res) {
    if (--res->refcount != 0) return;
    if (res->kind != -1)
        destroy(res); // frees it too, once the destructor is done
    else
        delete res;
}

const char *resource_kind_name(const ulex_resource *res) {
    const Kind *kind = kind_of(res->kind);
    return kind ? kind->name.c_str() : "destroyed";
}

void destroy_request_resources(ThreadState &t) {
    while (!t.resources.empty()) destroy(std::prev(t.resources.end())->second);
    t.next_resource_id = 1;
}

} // namespace ulex

using namespace ulex;

extern "C" int moru_register_list_destructors_ex(ulex_resource_dtor dtor, ulex_resource_dtor,
                                                 const char *kind_name, int module_number) {
    g_kinds.push_back({dtor, kind_name ? kind_name : "unknown", module_number});
    return static_cast<int>(g_kinds.size());
}

extern "C" ulex_resource *moru_register_resource(void *ptr, int kind) {
    ThreadState &t = this_thread();
    auto *res = new ulex_resource{1, t.next_resource_id++, kind, 0, ptr};
    t.resources.emplace(res->id, res);
    return res;
}

extern "C" void *moru_fetch_resource(ulex_resource *res, const char *kind_name, int kind) {
    if (res != nullptr && res->kind == kind && res->kind != -1) return res->ptr;
    std::string message = "supplied resource is not a valid " +
                          std::string(kind_name ? kind_name : "unknown") + " resource";
    if (res == nullptr)
        message += " (none given)";
    else if (res->kind == -1)
        message += " (it has been destroyed)";
    else
        message += std::string(" (") + resource_kind_name(res) + " given)";
    report(ULEX_SEVERITY_WARNING, message);
    return nullptr;
}

extern "C" int moru_list_delete(ulex_resource *res) {
    if (res == nullptr || res->kind == -1) return -1;
    destroy(res);
    return 0;
}

extern "C" void moru_resource_addref(ulex_resource *res) {
    if (res) ++res->refcount;
}
