// The number built-ins, and random numbers from a generator of each thread's
// own, so that requests on several threads draw independently and seed(n)
// gives the same sequence for the same n.
#include "builtin_args.hpp"
#include "builtin_routines.hpp"

#include "kinds.hpp"
#include "misfits.hpp"

#include <cmath>
#include <cstdint>
#include <random>

namespace ulex::script {
namespace {

// range() as an array: 2^26 integers, a gigabyte; a counted loop has no bound.
constexpr uint64_t max_range_elements = uint64_t{1} << 26;

const ulex_value &number_arg(Args args, size_t i) {
    if (!is_number(args[i])) wrong_kind(args, i, "a number");
    return args[i];
}

// xoshiro256**: fast, and its sequence is fixed by its seed on every platform.
class Generator {
  public:
    Generator() {
        std::random_device device;
        seed((static_cast<uint64_t>(device()) << 32) ^ device());
    }
    void seed(uint64_t n) {
        for (uint64_t &word : s_) word = splitmix(n);
    }
    uint64_t next() {
        uint64_t result = rotl(s_[1] * 5, 7) * 9;
        uint64_t t = s_[1] << 17;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = rotl(s_[3], 45);
        return result;
    }
    // Uniform in [0, span], by rejection: no value is favoured.
    uint64_t below_or_at(uint64_t span) {
        if (span == UINT64_MAX) return next();
        uint64_t range = span + 1;
        uint64_t limit = UINT64_MAX - UINT64_MAX % range;
        uint64_t x;
        do x = next();
        while (x >= limit);
        return x % range;
    }

  private:
    uint64_t s_[4];
    static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    static uint64_t splitmix(uint64_t &state) {
        uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
};

Generator &generator() {
    thread_local Generator g;
    return g;
}

// The value of the array argument that orders first by `better`.
template <bool (*better)(int)>
Value extreme_element(Args args) {
    const ulex_array *a = args[0].value.arr;
    if (array_count(a) == 0) misfit(argument_misfit(1, "to be a non-empty array", "empty array"));
    const ulex_value *best = nullptr;
    for (const ArrayEntry &e : array_entries(a)) {
        if (!is_number(*e.value))
            misfit(argument_misfit(1, "to hold only numbers",
                                   std::string(value_kind_noun(*e.value)) + " element"));
        if (!best || better(compare_numbers(*e.value, *best))) best = e.value;
    }
    return Value::copy_of(*best);
}

// floor and ceil give an integer when the result is one the integers hold.
template <double (*round)(double)>
Value rounded(Args args) {
    const ulex_value &x = number_arg(args, 0);
    if (x.type_info == ULEX_TAG_LONG) return Value::integer(x.value.lval);
    double r = round(x.value.dval);
    if (r >= -9223372036854775808.0 && r < 9223372036854775808.0)
        return Value::integer(static_cast<int64_t>(r));
    return Value::number(r);
}

double floor_of(double d) { return std::floor(d); }
double ceil_of(double d) { return std::ceil(d); }

// The argument that orders first by `better`, itself: its kind is kept. One
// array argument stands for its values.
template <bool (*better)(int)>
Value extreme(Args args) {
    if (args.size() == 1 && args[0].type_info == ULEX_TAG_ARRAY)
        return extreme_element<better>(args);
    size_t best = 0;
    number_arg(args, 0);
    for (size_t i = 1; i < args.size(); ++i)
        if (better(compare_numbers(number_arg(args, i), args[best]))) best = i;
    return Value::copy_of(args[best]);
}

int sign(double d) { return (d > 0) - (d < 0); }

// An integer against a double that is not NaN.
int compare_mixed(int64_t i, double d) {
    constexpr double two63 = 9223372036854775808.0;
    if (d >= two63) return -1;
    if (d < -two63) return 1;
    double whole = std::trunc(d);
    auto t = static_cast<int64_t>(whole);
    if (i != t) return i < t ? -1 : 1;
    return -sign(d - whole);
}

bool below(int order) { return order < 0; }
bool above(int order) { return order > 0; }

} // namespace

int compare_numbers(const ulex_value &a, const ulex_value &b) {
    bool ai = a.type_info == ULEX_TAG_LONG, bi = b.type_info == ULEX_TAG_LONG;
    if (ai && bi) return (a.value.lval > b.value.lval) - (a.value.lval < b.value.lval);
    bool an = !ai && std::isnan(a.value.dval), bn = !bi && std::isnan(b.value.dval);
    if (an || bn) return an - bn;
    if (ai) return compare_mixed(a.value.lval, b.value.dval);
    if (bi) return -compare_mixed(b.value.lval, a.value.dval);
    return (a.value.dval > b.value.dval) - (a.value.dval < b.value.dval);
}

// abs of the most negative integer wraps to itself, as integer negation does.
Value builtin_abs(Args args) {
    const ulex_value &x = number_arg(args, 0);
    if (x.type_info == ULEX_TAG_DOUBLE) return Value::number(std::fabs(x.value.dval));
    auto n = static_cast<uint64_t>(x.value.lval);
    return Value::integer(static_cast<int64_t>(x.value.lval < 0 ? 0 - n : n));
}

Value builtin_min(Args args) { return extreme<below>(args); }
Value builtin_max(Args args) { return extreme<above>(args); }
Value builtin_floor(Args args) { return rounded<floor_of>(args); }
Value builtin_ceil(Args args) { return rounded<ceil_of>(args); }

Value builtin_sqrt(Args args) {
    const ulex_value &x = number_arg(args, 0);
    double d = to_double(x);
    if (d < 0) misfit(argument_misfit(1, "to be a number of at least 0", value_text(x)));
    return Value::number(std::sqrt(d));
}

Value builtin_random(Args args) {
    int64_t lo = int_arg(args, 0), hi = int_arg(args, 1);
    if (lo > hi)
        misfit("expects a range whose low end is not above its high end, " + std::to_string(lo) +
               " and " + std::to_string(hi) + " given");
    uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo);
    return Value::integer(
        static_cast<int64_t>(static_cast<uint64_t>(lo) + generator().below_or_at(span)));
}

CountedRange counted_range(Args args) {
    int64_t start = 0, stop = int_arg(args, 0), step = 1;
    if (args.size() > 1) {
        start = stop;
        stop = int_arg(args, 1);
    }
    if (args.size() > 2) step = int_arg(args, 2);
    if (step == 0) misfit(argument_misfit(3, "to be a step other than 0", "0"));
    auto distance = [](int64_t from, int64_t to) {
        return static_cast<uint64_t>(to) - static_cast<uint64_t>(from);
    };
    uint64_t count = 0;
    if (step > 0 && start < stop)
        count = (distance(start, stop) - 1) / static_cast<uint64_t>(step) + 1;
    else if (step < 0 && start > stop)
        count = (distance(stop, start) - 1) / (0 - static_cast<uint64_t>(step)) + 1;
    return {start, step, count};
}

// As an array; a counted loop walks the range without one.
Value builtin_range(Args args) {
    CountedRange r = counted_range(args);
    if (r.count > max_range_elements)
        misfit("expects a range of at most " + std::to_string(max_range_elements) + " elements, " +
               std::to_string(r.count) + " given");
    Value out = array_for(r.count);
    uint64_t n = static_cast<uint64_t>(r.start);
    for (uint64_t i = 0; i < r.count; ++i, n += static_cast<uint64_t>(r.step)) {
        ulex_value element;
        ulex_set_long(&element, static_cast<int64_t>(n));
        array_append(out.raw(), element);
    }
    return out;
}

Value builtin_seed(Args args) {
    generator().seed(static_cast<uint64_t>(int_arg(args, 0)));
    return Value();
}

} // namespace ulex::script
