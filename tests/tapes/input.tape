# A name read with getnstr, cut to its 20 bytes, then a line edited
# character by character: UTF-8 typed in, moved over and deleted.
size 80x24
wait "then Enter:"
type "Ada Lovelace of the Analytical Engine\r"
wait "Hello, Ada Lovelace of the."
type "hé中x"
wait "4 characters, 7 bytes"
key Left
wait "last key: KEY_LEFT"
key Backspace
wait "3 characters, 4 bytes"
key Home
wait "last key: KEY_HOME"
type "¡"
wait "4 characters, 6 bytes"
snapshot edited
key Enter
wait "  ¡héx"
type "e\xcc\x81"
wait "2 characters, 3 bytes"
snapshot combining
key Escape
