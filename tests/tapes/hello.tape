# Text and attributes on the standard screen; any key quits.
size 80x24
wait "Press any key to quit."
snapshot hello
key Enter
