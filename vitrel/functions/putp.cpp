// ncurses's putp writes a string through tputs, which reads "$<N>" in it as a
// wait of N milliseconds (with a tenth, '*' for per-line and '/' for
// mandatory padding) and makes that wait whatever N is: "$<99999999>" sleeps
// for more than a day, through every signal. Here the string is read as tputs
// reads it, byte for byte, and the waits are made by the module: at most
// kMostPadding in all, and a handled signal ends the waiting (as for
// vitrel_napms), the rest of the text still written.
#include "functions/putp.hpp"

#include "functions/naps.hpp"
#include "module/curses.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vitrel::routines {
namespace {

// Real terminals' delays are a few to a hundred milliseconds (a flash's is
// 100); a call waits no longer than this in all.
constexpr int kMostPadding = 300;

bool digit(char c) { return c >= '0' && c <= '9'; }

// Besides mandatory padding, tputs pads on a terminal without xon/xoff flow
// control whose baud rate reaches its padding baud rate (an absent one: any).
bool pads_normally() {
    int padding_baud_rate = tigetnum("pb");
    return tigetflag("xon") <= 0 && padding_baud_rate != 0 && baudrate() >= padding_baud_rate;
}

} // namespace

// tputs's loop: text goes out as it is; "$<" that neither a digit nor '.'
// follows, or with no '>' after it, goes out too; in a padding, the digits,
// a tenth and the suffixes are read and the byte after them (the '>') is
// dropped, whatever it is.
int putp(const char *text) {
    const bool normal = pads_normally();
    int budget = kMostPadding;
    bool waiting = true;
    for (const char *p = text; *p != '\0'; ++p) {
        if (*p != '$') {
            std::putchar(*p);
            continue;
        }
        if (*++p != '<') {
            std::putchar('$');
            if (*p == '\0') break;
            std::putchar(*p);
            continue;
        }
        if ((!digit(*++p) && *p != '.') || std::strchr(p, '>') == nullptr) {
            std::putchar('$');
            std::putchar('<');
            --p;
            continue;
        }
        int ms = 0;
        for (; digit(*p); ++p) ms = std::min(ms * 10 + (*p - '0'), kMostPadding);
        if (*p == '.')
            while (digit(*++p)) {
            }
        bool mandatory = false;
        for (; *p == '*' || *p == '/'; ++p) mandatory = mandatory || *p == '/';
        int wait = std::min(ms, budget);
        if (waiting && wait > 0 && (normal || mandatory)) {
            std::fflush(stdout);
            waiting = pad(wait);
            budget -= wait;
        }
        if (*p == '\0') break;
    }
    std::fflush(stdout);
    return OK;
}

} // namespace vitrel::routines
