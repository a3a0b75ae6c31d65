# A file paged: tabs to their stops, control characters and a stray byte made
# visible, wide characters and long lines cut at the edge, each line in its
# own row; then a line and a page on, a page back, and a smaller terminal.
size 60x12
wait "byte 0 -- q quits"
snapshot first
key j
wait "byte 27 -- q quits"
key Space
wait "13 line 13 of"
snapshot paged
key b
wait "byte 27 -- q quits"
resize 40x8
wait "stops   of\n4\n"
snapshot resized
key q
