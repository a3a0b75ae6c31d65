# Mouse events: a click inside the window, one outside it, a right click.
size 80x24
wait "click in me"
click 50 4
wait "1: x 50 y 4"
click 10 10
wait "2: x 10 y 10"
click 60 5 right
wait "3: x 60 y 5"
snapshot clicks
key q
