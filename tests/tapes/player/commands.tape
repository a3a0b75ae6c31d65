# Every command of a tape against the probe, which shows what arrived.
size 60x20
wait "probe ready 0"
type "ab"
wait "codes 97 98"
key Up
wait "last 259"
key F5
wait "last 269"
key Ctrl-A
wait "last 1" 2s
key Space
wait "last 32" 500ms
# SGR reports (what xterm-256color asks for), decoded by ncurses.
click 5 3
wait "mouse 5,3 mask 4"
click 6 2 right
wait "mouse 6,2 mask 4096"
# A wheel step down: button 5 pressed.
click 4 1 wheel-down
wait "mouse 4,1 mask 2097152"
# X10 reports arrive as plain bytes: ESC [ M, then 32 + button, column + 33, row + 33.
key x
wait "probe ready 7"
click 7 4
wait "codes 27 91 77 32 40 37 27 91 77 35 40 37"
resize 70x22
wait "size 70x22"
sleep 100ms
expect "size 70x22"
snapshot first
snapshot again
key q
