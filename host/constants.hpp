// A table of named constants: case-sensitive names match exactly, the others
// whatever their case. The engine keeps one process-wide and one per thread.
#pragma once

#include <ulex/ulex.h>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ulex {

struct ThreadState;

struct Constant {
    ulex_value value;
    uint32_t flags;
    int32_t module_number;
};

class ConstantTable {
  public:
    ConstantTable() = default;
    ConstantTable(const ConstantTable &) = delete;
    ConstantTable &operator=(const ConstantTable &) = delete;
    ~ConstantTable() {
        drop_if([](const Constant &) { return true; });
    }

    const Constant *find(std::string_view name) const;
    // Takes over c.value; the caller has checked that the name is free.
    void add(std::string_view name, const Constant &c);
    // Removes, releasing their values, the constants for which drop() holds.
    void drop_if(const std::function<bool(const Constant &)> &drop);

  private:
    // Found by a name's view, without making a string of it.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using Map = std::unordered_map<std::string, Constant, NameHash, std::equal_to<>>;
    Map exact_;  // case-sensitive, by name
    Map folded_; // the rest, by lower-case name
};

const ulex_value *find_constant(std::string_view name); // in the current request, or null
void drop_request_constants(ThreadState &t);            // all but the persistent ones

// Rises whenever constants or functions are registered or dropped (a request's
// end drops its constants) and at each request's start: a name resolved while
// it is unchanged stays resolved.
extern std::atomic<uint64_t> g_binding_generation;
inline uint64_t binding_generation() {
    return g_binding_generation.load(std::memory_order_relaxed);
}
inline void bindings_changed() { g_binding_generation.fetch_add(1, std::memory_order_relaxed); }

} // namespace ulex
