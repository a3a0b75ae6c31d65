// Module loading: open the file, check its record against this host, register
// its functions; then the start-up and shut-down callbacks, once each.

#include "loader.hpp"

#include "constants.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <unordered_map>

namespace ulex {
namespace {

// Opens a module library, compares its record with this host's constants and enters its functions
// in one name table. The checks come before the first write to that table or the module list, so a
// refused module leaves both as they were. Loading, starting and shutting down share the module
// list: its order gives the module numbers and the start order, and shutdown walks it backwards.
constexpr int kPersistentModule = 1; // the module kind passed to the start-up callbacks

// Keyed by the names in the records, which last as long as their modules: a
// module whose functions are registered stays loaded. Never destroyed: it
// lasts until the process ends, and taking it apart at exit would only cost time.
auto &g_functions = *new std::unordered_map<std::string_view, Function>;

std::string quoted(const char *s) { return s ? "\"" + std::string(s) + "\"" : "none"; }

// The first mismatch between the record and this host, or "" when it fits.
std::string record_mismatch(const ulex_module_entry &e) {
    auto mismatch = [](const char *field, const std::string &has, const std::string &wants) {
        return "module record " + std::string(field) + " is " + has + ", this host wants " + wants;
    };
    // Size is compared first, since in a record of another size the fields read below may lie
    // elsewhere.
    if (e.size != sizeof(ulex_module_entry))
        return mismatch("size", std::to_string(e.size), std::to_string(sizeof(ulex_module_entry)));
    if (e.api_no != ULEX_API_NO)
        return mismatch("API number", std::to_string(e.api_no), std::to_string(ULEX_API_NO));
    if (e.thread_safe != 1)
        return mismatch("thread-safety byte", std::to_string(e.thread_safe), "1");
    if (e.build_id == nullptr || std::string_view(e.build_id) != ULEX_BUILD_ID)
        return mismatch("build id", quoted(e.build_id), quoted(ULEX_BUILD_ID));
    if (e.name == nullptr || *e.name == '\0') return "module record has no name";
    return {};
}

// Registers the module's functions; on a reason to refuse the module, returns
// it with none of them kept.
std::string register_functions(const ulex_module_entry &e) {
    size_t rows = 0;
    for (const ulex_function_entry *f = e.functions; f && f->name; ++f) ++rows;
    g_functions.reserve(g_functions.size() + rows);
    auto refuse = [&](const ulex_function_entry *upto, std::string why) {
        for (const ulex_function_entry *f = e.functions; f != upto; ++f) g_functions.erase(f->name);
        return why;
    };
    for (const ulex_function_entry *f = e.functions; f && f->name; ++f) {
        if (g_functions.contains(f->name))
            return refuse(f, "function " + std::string(f->name) + "() is already defined");
        if (f->handler == nullptr)
            return refuse(f, "function " + std::string(f->name) + "() has no handler");
        Function fn{f->name, f->handler, {}, e.name};
        if (f->arg_info != nullptr && f->num_args != UINT32_MAX)
            for (uint32_t i = 1; i <= f->num_args; ++i) {
                if (f->arg_info[i].pass_by_reference == 0) continue;
                if (i > Function::max_reference_args)
                    return refuse(f, "function " + std::string(f->name) + "() takes argument " +
                                         std::to_string(i) + " by reference; only the first " +
                                         std::to_string(Function::max_reference_args) + " can be");
                fn.by_reference |= uint64_t{1} << (i - 1);
            }
        g_functions.emplace(f->name, std::move(fn));
    }
    return {};
}

} // namespace

std::vector<Module> &loaded_modules() {
    static std::vector<Module> modules;
    return modules;
}

bool load_module(const std::string &path, std::string &error) {
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char *why = dlerror();
        error = "cannot load " + path + ": " + (why ? why : "unknown error");
        return false;
    }
    auto refuse = [&](const std::string &why) {
        dlclose(handle);
        error = path + ": " + why;
        return false;
    };
    auto get_module = reinterpret_cast<ulex_get_module_fn>(dlsym(handle, ULEX_GET_MODULE_SYMBOL));
    if (get_module == nullptr) return refuse("no get_module");
    ulex_module_entry *entry = get_module();
    if (entry == nullptr) return refuse("get_module gave no module record");
    std::vector<Module> &modules = loaded_modules();
    // The same library again (a second name for it, or a second load) is already in.
    for (const Module &m : modules)
        if (m.entry == entry) {
            dlclose(handle);
            return true;
        }
    if (std::string why = record_mismatch(*entry); !why.empty()) return refuse(why);
    for (const Module &m : modules)
        if (std::string_view(m.entry->name) == entry->name)
            return refuse("module " + std::string(entry->name) + " is already loaded");
    if (std::string why = register_functions(*entry); !why.empty()) return refuse(why);
    bindings_changed();
    entry->handle = handle;
    entry->module_number = static_cast<int32_t>(modules.size() + 1);
    entry->module_kind = kPersistentModule;
    modules.push_back({path, entry});
    return true;
}

namespace {

// A module that failed to start, having said why, keeps none of its functions.
void drop_functions(const ulex_module_entry &e) {
    std::erase_if(g_functions, [&](const auto &f) { return f.second.module_name == e.name; });
    bindings_changed();
}

void start_module(Module &m);

// The modules a record names in its dependency list start before it, when
// they are loaded; the module itself says what it needs of one that is not.
void start_dependencies(const ulex_module_entry &e) {
    if (e.deps == nullptr) return;
    for (auto name = static_cast<const char *const *>(e.deps); *name != nullptr; ++name)
        for (Module &m : loaded_modules())
            if (std::string_view(m.entry->name) == *name) start_module(m);
}

void start_module(Module &m) {
    ulex_module_entry *e = m.entry;
    if (e->started || m.shut_down || m.failed) return;
    e->started = 1;
    start_dependencies(*e);
    if (e->startup == nullptr || e->startup(e->module_kind, e->module_number) == 0) return;
    e->started = 0; // nothing to shut down
    drop_functions(*e);
    m.failed = true;
}

} // namespace

void start_modules() {
    for (Module &m : loaded_modules()) start_module(m);
}

void shutdown_modules() {
    std::fflush(stdout); // the program's buffered output before a module gives the terminal back
    std::vector<Module> &modules = loaded_modules();
    for (auto m = modules.rbegin(); m != modules.rend(); ++m) {
        ulex_module_entry *e = m->entry;
        if (!e->started || m->shut_down) continue;
        m->shut_down = true;
        if (e->shutdown) e->shutdown(e->module_kind, e->module_number);
        e->started = 0;
    }
}

void print_module_list(std::FILE *out) {
    for (const Module &m : loaded_modules())
        std::fprintf(out, "%s %s (%s)%s\n", m.entry->name,
                     m.entry->version ? m.entry->version : "(no version)", m.path.c_str(),
                     m.failed ? ", did not start" : "");
}

const Function *find_function(std::string_view name) {
    auto it = g_functions.find(name);
    return it == g_functions.end() ? nullptr : &it->second;
}

} // namespace ulex
