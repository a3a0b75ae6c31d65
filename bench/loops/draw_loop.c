/* Loop (d) in C: mvwaddstr on a 200x200 pad, the floor for the module call.
 * Prints the counter and the pad's cursor, which the last write left. */
#include <ncursesw/curses.h>

#include <locale.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s ITERATIONS\n", argv[0]);
        return 2;
    }
    long n = strtol(argv[1], NULL, 10);
    /* Characters as the environment's locale says, as ulex and CPython take them. */
    setlocale(LC_ALL, "");
    initscr();
    WINDOW *pad = newpad(200, 200);
    if (pad == NULL) {
        endwin();
        fprintf(stderr, "newpad failed\n");
        return 1;
    }
    long i = 0;
    while (i < n) {
        i = i + 1;
        mvwaddstr(pad, (int)(i % 199), 0, "hello");
    }
    int y, x;
    getyx(pad, y, x);
    delwin(pad);
    endwin();
    printf("result %ld %d %d\n", i, y, x);
    return 0;
}
