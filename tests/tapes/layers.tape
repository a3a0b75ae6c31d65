# The stamp laid over the board's subwindow, moved, painted with a wide
# character, the highlighted row moved; then a resize makes the windows again.
size 80x24
wait "stamp at 2,6"
key Right
key Down
wait "stamp at 3,7"
type "中"
wait "brush 中"
type "\t"
wait "highlight row 2"
snapshot painted
resize 60x16
wait "stamp at 0,0"
snapshot resized
key q
