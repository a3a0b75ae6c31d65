# The tour, as the README shows it: the pad scrolled, a panel raised with its
# key and another with a click. Then the terminal grows and the help line
# moves to the new last row.
size 80x24
wait "on top: Panel 3"
key Down
key Down
wait "pad lines 3-11"
key 1
wait "on top: Panel 1"
click 66 5
wait "on top: Panel 2"
snapshot tour
resize 100x30
wait "on top: Panel 2\n\n"
snapshot grown
key q
