# Three windows and what each reads back of its size and cursor.
size 80x24
wait "this is the bottom window"
snapshot windows
key Enter
