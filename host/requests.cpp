// Requests: one script run on the calling thread. The end destroys what the
// request left (resources, constants that do not persist) and checks its memory.
#include "requests.hpp"

#include "constants.hpp"
#include "loader.hpp"
#include "memory.hpp"
#include "resources.hpp"
#include "threads.hpp"

namespace ulex {

void call_request_callbacks(bool startup) {
    std::vector<Module> &modules = loaded_modules();
    for (size_t n = 0; n < modules.size(); ++n) {
        ulex_module_entry *e = modules[startup ? n : modules.size() - 1 - n].entry;
        if (!e->started) continue;
        if (startup && e->request_startup) e->request_startup(e->module_kind, e->module_number);
        if (!startup && e->request_shutdown) e->request_shutdown(e->module_kind, e->module_number);
    }
}

void request_start() {
    ThreadState &t = this_thread();
    ensure_thread_blocks(t);
    t.in_request = true;
    if (t.resources.empty()) t.next_resource_id = 1;
    bindings_changed();
    call_request_callbacks(true);
}

size_t request_end() {
    ThreadState &t = this_thread();
    call_request_callbacks(false);
    // Constants first: one may hold a resource, whose destructor then runs in order.
    drop_request_constants(t);
    destroy_request_resources(t);
    t.scratch.clear();
    t.in_request = false;
    return free_leaked_memory(t);
}

} // namespace ulex
