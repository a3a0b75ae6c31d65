// The time built-ins: a monotonic clock for measuring, the Unix time, and
// strftime's text of a time in the local time zone.
#include "builtin_args.hpp"
#include "builtin_routines.hpp"

#include <chrono>
#include <ctime>
#include <string>

namespace ulex::script {
namespace {

// strftime's longest text that date() makes: far beyond any real format's.
constexpr size_t max_date_length = size_t{1} << 16;

} // namespace

Value builtin_clock(Args) {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return Value::number(std::chrono::duration<double>(now).count());
}

Value builtin_time(Args) {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return Value::integer(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

Value builtin_date(Args args) {
    // One byte more at the end keeps an empty text apart from strftime's failure.
    std::string fmt = c_string_arg(args, 0, "a format") + " ";
    std::time_t t =
        args.size() > 1 ? static_cast<std::time_t>(int_arg(args, 1)) : std::time(nullptr);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr)
        misfit("expects a time the calendar can show, " + std::to_string(t) + " given");
    std::string out(64, '\0');
    for (;;) {
        size_t n = std::strftime(out.data(), out.size(), fmt.c_str(), &local);
        if (n > 0) {
            out.resize(n - 1);
            return Value::string(out);
        }
        if (out.size() >= max_date_length)
            misfit("expects a format whose text is at most " + std::to_string(max_date_length) +
                   " bytes, a longer one given");
        out.resize(out.size() * 4);
    }
}

} // namespace ulex::script
