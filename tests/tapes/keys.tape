# The codes and names of keys, and the size after a resize.
size 80x24
wait "terminal 80x24"
key F1
wait "key 1:"
key Up
wait "key 2:"
key Delete
wait "key 3:"
snapshot delete
type "a"
wait "key 4:"
key Ctrl-B
wait "key 5:"
snapshot ctrl
resize 100x30
wait "terminal 100x30"
snapshot resized
key q
