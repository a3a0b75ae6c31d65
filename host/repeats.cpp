// Repeated diagnostics: the same level and message, whatever the position or
// the function (a loop's calls before vitrel_init give the same warning from
// each function it calls), count as one repeat.
#include "repeats.hpp"

#include <mutex>

namespace ulex {
namespace {

std::mutex g_mutex;
std::string g_last;
size_t g_in_a_row = 0;
size_t g_dropped = 0;
std::string g_dropped_level;

// Called with g_mutex held.
std::string summary_locked() {
    if (g_dropped == 0) return {};
    std::string line = "ulex: " + std::to_string(g_dropped) + " more of the same " +
                       g_dropped_level + " dropped\n";
    g_dropped = 0;
    return line;
}

} // namespace

bool drop_repeat(const std::string &level, const std::string &message, std::string &summary) {
    std::string key = level + ": " + message;
    std::lock_guard lock(g_mutex);
    if (key != g_last) {
        summary = summary_locked();
        g_last = std::move(key);
        g_in_a_row = 0;
    }
    if (++g_in_a_row <= kRepeatLimit) return false;
    ++g_dropped;
    g_dropped_level = level;
    return true;
}

std::string take_repeat_summary() {
    std::lock_guard lock(g_mutex);
    g_last.clear();
    g_in_a_row = 0;
    return summary_locked();
}

} // namespace ulex
