# A 200-line pad scrolled with every key it knows.
size 80x24
wait "lines 1 to 22 of 200"
key Down
wait "lines 2 to 23 of 200"
key PageDown
wait "lines 24 to 45 of 200"
snapshot scrolled
key PageUp
wait "lines 2 to 23 of 200"
key Up
wait "lines 1 to 22 of 200"
key End
wait "lines 179 to 200 of 200"
snapshot end
key Home
wait "lines 1 to 22 of 200"
key q
