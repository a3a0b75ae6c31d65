# Every foreground on every background; any key quits.
size 80x24
wait "Press any key to quit."
snapshot colours
key Enter
