# Four panels: raised, lowered, hidden, shown again and moved.
size 80x24
wait "top to bottom: yellow blue green red"
snapshot stacked
key Tab
wait "top to bottom: red yellow blue green"
key b
wait "top to bottom: yellow blue green red"
key h
wait "top to bottom: blue green red"
snapshot hidden
key h
wait "top to bottom: yellow blue green red"
key Left
key Up
snapshot moved
key q
