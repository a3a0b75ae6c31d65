# Every foreground on every background; any key quits.
size 80x24
wait "Press any key to quit."
snapshot colours
# Too small for the example: it says so, and that any key quits.
resize 30x4
wait "Terminal too small:\nneeds"
# Each row of the message comes in a write of its own: the last one is waited for too.
wait "any key quits"
key Enter
