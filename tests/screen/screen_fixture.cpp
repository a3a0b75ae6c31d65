// A plain ncurses program for the harness's own tests: each mode (argv[1]) shows one thing the
// harness must see on the emulated terminal or in the program's environment.
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

void start_curses() {
    setlocale(LC_ALL, "");
    initscr();
    cbreak();
    noecho();
    keypad(stdscr, TRUE);
}

void wait_for_quit() {
    while (getch() != 'q') {
    }
}

// Row 0: attributes and colours (the terminal's own colours where none is set); row 1: wide and
// accented characters; row 2: line drawing.
int draw() {
    start_curses();
    start_color();
    use_default_colors();
    init_pair(1, COLOR_RED, COLOR_BLUE);
    init_pair(2, 196, 21);
    init_pair(3, COLOR_GREEN, -1);
    curs_set(0);
    mvaddstr(0, 0, "plain ");
    attron(A_BOLD);
    addstr("bold");
    attroff(A_BOLD);
    addstr(" ");
    attron(A_REVERSE);
    addstr("reverse");
    attroff(A_REVERSE);
    addstr(" ");
    attron(A_UNDERLINE);
    addstr("under");
    attroff(A_UNDERLINE);
    addstr(" ");
    attron(COLOR_PAIR(1));
    addstr("redblue");
    attroff(COLOR_PAIR(1));
    addstr(" ");
    attron(COLOR_PAIR(2));
    addstr("c256");
    attroff(COLOR_PAIR(2));
    attron(COLOR_PAIR(3));
    addstr("green");
    attroff(COLOR_PAIR(3));
    mvaddstr(1, 0, "wide:\xe6\xbc\xa2\xc3\xa9x");
    mvaddch(2, 0, ACS_ULCORNER);
    addch(ACS_HLINE);
    addch(ACS_URCORNER);
    mvaddstr(3, 0, "ready");
    move(5, 10);
    refresh();
    wait_for_quit();
    endwin();
    return 0;
}

// Row 1 shows the last key with a counter, so that a repeated key still changes the screen.
int keys() {
    start_curses();
    mvaddstr(0, 0, "ready");
    refresh();
    for (int n = 1;; ++n) {
        int ch = getch();
        const char *name = keyname(ch);
        mvprintw(1, 0, "%d: %d %s", n, ch, name ? name : "?");
        clrtoeol();
        refresh();
        if (ch == 'q') break;
    }
    endwin();
    return 0;
}

std::string describe_buttons(mmask_t state) {
    static const struct {
        mmask_t mask;
        const char *name;
    } names[] = {{BUTTON1_PRESSED, "left-pressed"},
                 {BUTTON1_RELEASED, "left-released"},
                 {BUTTON1_CLICKED, "left-clicked"},
                 {BUTTON2_PRESSED, "middle-pressed"},
                 {BUTTON3_PRESSED, "right-pressed"},
                 {BUTTON3_RELEASED, "right-released"},
                 {BUTTON4_PRESSED, "wheel-up"},
                 {BUTTON5_PRESSED, "wheel-down"},
                 {BUTTON_SHIFT, "shift"},
                 {BUTTON_CTRL, "ctrl"},
                 {BUTTON_ALT, "alt"},
                 {REPORT_MOUSE_POSITION, "moved"}};
    std::string out;
    for (const auto &n : names)
        if (state & n.mask) out += std::string(out.empty() ? "" : "+") + n.name;
    return out.empty() ? "none" : out;
}

// Row 1 shows the last mouse event: a counter, the cell and the buttons.
int mouse() {
    start_curses();
    mousemask(ALL_MOUSE_EVENTS | REPORT_MOUSE_POSITION, nullptr);
    mouseinterval(0);
    mvaddstr(0, 0, "ready");
    refresh();
    for (int n = 1;; ++n) {
        int ch = getch();
        if (ch == 'q') break;
        MEVENT event{};
        if (ch == KEY_MOUSE && getmouse(&event) == OK)
            mvprintw(1, 0, "%d: mouse %d %d %s", n, event.x, event.y,
                     describe_buttons(event.bstate).c_str());
        else
            mvprintw(1, 0, "%d: key %d", n, ch);
        clrtoeol();
        refresh();
    }
    endwin();
    return 0;
}

// Shows the size curses gives after each resize, and a mark in the bottom-right corner.
int size() {
    start_curses();
    for (int n = 0;; ++n) {
        erase();
        mvprintw(0, 0, "size %dx%d after %d resizes", LINES, COLS, n);
        mvaddch(LINES - 1, COLS - 2, '#');
        refresh();
        int ch;
        while ((ch = getch()) != KEY_RESIZE)
            if (ch == 'q') {
                endwin();
                return 0;
            }
    }
}

// Ends without endwin: raw mode, the alternate screen and a changed interrupt character (as a
// program that sets the terminal itself would leave it) stay behind.
int leave() {
    start_curses();
    raw();
    termios modes{};
    tcgetattr(STDIN_FILENO, &modes);
    modes.c_cc[VINTR] = 7;
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    mvaddstr(0, 0, "ready");
    refresh();
    getch();
    return 3;
}

// Repaints the whole screen in changing colours many times: far more than a pty buffers.
int flood() {
    start_curses();
    start_color();
    for (short pair = 1; pair < 8; ++pair) init_pair(pair, pair, short(7 - pair));
    const int frames = 200;
    for (int frame = 0; frame < frames; ++frame) {
        for (int row = 0; row < LINES; ++row) {
            attrset(COLOR_PAIR((frame + row) % 7 + 1) | ((frame % 2) ? A_BOLD : A_NORMAL));
            for (int col = 0; col < COLS; ++col)
                mvaddch(row, col, chtype('a' + (frame + col) % 26));
        }
        refresh();
    }
    attrset(A_NORMAL);
    mvprintw(0, 0, "done %d frames", frames);
    clrtoeol();
    refresh();
    wait_for_quit();
    endwin();
    return 0;
}

// Prints the named environment variables, the terminal size and the working directory.
int environment(int argc, char **argv) {
    for (int i = 2; i < argc; ++i) {
        const char *value = getenv(argv[i]);
        if (value)
            printf("%s=%s\n", argv[i], value);
        else
            printf("%s unset\n", argv[i]);
    }
    winsize size{};
    ioctl(STDIN_FILENO, TIOCGWINSZ, &size);
    printf("size %dx%d\n", size.ws_row, size.ws_col);
    char cwd[4096];
    printf("cwd %s\n", getcwd(cwd, sizeof cwd) ? cwd : "?");
    printf("end\n");
    return 0;
}

// Waits for a signal, having written nothing, or only "ready" to say it has started.
int idle(bool say_ready) {
    if (say_ready) {
        puts("ready");
        fflush(stdout);
    }
    for (;;) pause();
}

int warn_and_fail() {
    fputs("warning: from the fixture\n", stderr);
    return 7;
}

} // namespace

int main(int argc, char **argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "draw") return draw();
    if (mode == "keys") return keys();
    if (mode == "mouse") return mouse();
    if (mode == "leave") return leave();
    if (mode == "size") return size();
    if (mode == "flood") return flood();
    if (mode == "env") return environment(argc, argv);
    if (mode == "silent") return idle(false);
    if (mode == "pause") return idle(true);
    if (mode == "fail") return warn_and_fail();
    fprintf(
        stderr,
        "usage: screen_fixture draw|keys|mouse|size|leave|flood|silent|pause|fail|env [NAME...]\n");
    return 2;
}
