/* Workload (i) in C: n frames of the whole 80x24 screen, drawn cell by cell
 * with addch and shown by refresh (the cursor runs on from each line to the
 * next), the floor for the module's addch. Prints the count and the letter in
 * the last cell. */
#include <ncursesw/curses.h>

#include <locale.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s FRAMES\n", argv[0]);
        return 2;
    }
    long n = strtol(argv[1], NULL, 10);
    /* Characters as the environment's locale says, as ulex and CPython take
     * them; then curses mode as vitrel_init enters it. */
    setlocale(LC_ALL, "");
    initscr();
    keypad(stdscr, TRUE);
    nonl();
    cbreak();
    long f = 0;
    while (f < n) {
        chtype ch = (chtype)(65 + f % 26);
        move(0, 0);
        for (int cell = 0; cell < 1920; ++cell) addch(ch);
        refresh();
        f = f + 1;
    }
    int last = (int)(mvinch(23, 79) & 255);
    endwin();
    printf("result %ld %d\n", f, last);
    return 0;
}
