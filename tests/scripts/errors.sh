#!/bin/sh
# The language's diagnostics as a table: each case runs its code with
# `ulex -r` (the file is then "-") and checks the exact diagnostics and the
# exit status. Usage: errors.sh ULEX [PROBE_MODULE]
ULEX=$1
PROBE=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

# check STATUS DIAGNOSTICS CODE [ULEX OPTIONS...]
check() {
    status=$1 expected=$2 code=$3
    shift 3
    "$ULEX" --no-default-modules "$@" -r "$code" >"$work/out" 2>"$work/err" </dev/null
    got=$?
    printf '%s\n' "$expected" >"$work/expected"
    if [ "$got" -eq "$status" ] && cmp -s "$work/expected" "$work/err"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL: $code"
        echo "  exit status $got, expected $status"
        diff -u "$work/expected" "$work/err" | sed 's/^/  /'
    fi
}

# ---- syntax errors: line and column, nothing runs --------------------------
check 1 "-:1:11: error: expected ')', found end of file" 'let x = (1'
check 1 "-:1:5: error: expected a variable name, found '='" 'let = 3'
check 1 "-:1:9: error: expected ',' or ')', found an integer" 'print(1 2)'
check 1 "-:1:16: error: expected '}' for the '{' at line 1" 'if x { print(1)'
check 1 "-:5:1: error: expected '}' for the '{' at line 1" 'fn f() {
    while true {
        print(1)
    }
'
check 1 "-:4:1: error: expected '}' for the '{' at line 2" 'fn f() {
    while true {
        print(1)
'
check 1 "-:2:1: error: 'elif' is not a keyword; use 'else if'" 'if true { print(1) }
elif false { print(2) }'
check 1 "-:1:22: error: 'elif' is not a keyword; use 'else if'" 'if true { print(1) } elif (false) {}'
check 1 "-:1:11: error: '..' joins strings; use range()" 'for i in 0..10 { print(i) }'
check 1 "-:1:22: error: '..' joins strings; use range()" 'let n = 3; for i in n..-1 {}'
check 1 "-:1:5: error: expected an expression, found end of file" '1 + '
check 1 "-:1:11: error: expected end of statement, found 'let'" 'let x = 1 let y = 2'
check 1 "-:3:3: error: expected an expression, found ')'" 'print("runs not")
let b = (2 +
  )'
check 1 "-:1:7: error: unterminated string" 'print("abc'
check 1 "-:1:1: error: unterminated string" '"line
break"'
check 1 "-:1:3: error: invalid escape '\\q'" '"a\q"'
check 1 "-:1:2: error: expected two hexadecimal digits after \\x" '"\xZ1"'
check 1 "-:1:2: error: empty \\u{}" '"\u{}"'
check 1 "-:1:2: error: \\u{...} is not a Unicode scalar value" '"\u{110000}"'
check 1 "-:1:2: error: \\u{...} is not a Unicode scalar value" '"\u{D800}"'
check 1 "-:1:2: error: \\u{...} has more than six digits" '"\u{0000041}"'
check 1 "-:1:2: error: expected '{' after \\u" '"\u41"'
check 1 "-:1:2: error: expected hexadecimal digits and '}' in \\u{...}" '"\u{41"'
check 1 "-:1:7: error: integer literal out of range" 'print(9223372036854775808)'
check 1 "-:1:1: error: integer literal out of range" '99999999999999999999'
check 1 "-:1:1: error: integer literal out of range" '0x1FFFFFFFFFFFFFFFF'
check 1 "-:1:1: error: expected hexadecimal digits after '0x'" '0x'
check 1 "-:1:5: error: invalid digit '2' in binary literal" '0b102'
check 1 "-:1:3: error: invalid character 'a' in number literal" '12abc'
check 1 "-:1:1: error: double literal out of range" '1e999'
check 1 "-:1:3: error: unexpected character '@'" '1 @ 2'
check 1 "-:1:1: error: unexpected character '\\x01'" "$(printf '\001')"
check 1 "-:1:1: error: unexpected character '\\xC3'" 'é = 1'
check 1 "-:1:1: error: 'break' outside a loop" 'break'
check 1 "-:1:23: error: 'continue' outside a loop" 'while false { fn_() } continue'
check 1 "-:2:10: error: 'break' outside a loop" 'while true {}
fn f() { break }'
check 1 "-:1:1: error: 'return' outside a function" 'return 1'
check 1 "-:1:11: error: functions can only be defined at the top level" 'if true { fn f() {} }'
check 1 "-:1:9: error: duplicate parameter 'a'" 'fn f(a, a) {}'
check 1 "-:1:3: error: cannot assign to this expression" '1 = 2'
check 1 "-:1:5: error: cannot assign to this expression" 'f() = 2'
check 1 "-:1:20: error: expected an expression, found ']'" 'let a = []; print(a[])'
check 1 "-:1:14: error: expected an expression, found ']'" 'let a = []; a[][0] = 1'
check 1 "-:1:20: error: expected an expression, found ']'" 'let a = []; a[] = a[]'
check 1 "-:1:8: error: the key and value variables are the same" 'for k, k in [] {}'

# A syntax error in a function's body outranks every other error, however
# late it is found: the first one in reading order is the one reported.
check 1 "-:3:14: error: expected a variable name, found '='" 'print("runs not")
nowhere()
fn f() { let = 1 }'
check 1 "-:3:14: error: expected a variable name, found '='" 'const C = 1; C = 2
fn g() { return 1 }
fn f() { let = 1 }'
check 1 "-:2:14: error: expected an expression, found '}'" 'fn print() {}
fn f() { 1 + }'
check 1 "-:1:14: error: expected an expression, found '}'" 'fn f() { 1 + }
fn g() { let = 1 }
let = 2'
check 1 "-:2:25: error: expected an expression, found '}'" 'fn f() {
    let g = fn () { 1 + }
}
f(1)'
check 1 "-:2:23: error: expected an expression, found ']'" "include \"$work/none.ulx\"
fn f() { let a = [1 + ] }"
printf 'fn g() { let = 1 }\n' >"$work/bad_body.ulx"
check 1 "-:2:10: error: expected an expression, found ']'" "include \"$work/bad_body.ulx\"
fn f() { ] }"
check 1 "$work/bad_body.ulx:1:14: error: expected a variable name, found '='" "include \"$work/bad_body.ulx\"
fn f() { unknown() }"

# ---- runtime errors: the line, and the script stops -------------------------
check 1 "-:1: error: unknown name 'nope'" 'print(nope)'
check 1 "-:2: error: unknown function 'nope': no module is loaded (ulex -m tells where it looked)" 'print(1)
nope()'
check 1 "-:1: error: unknown function 'nope': no module is loaded (ulex -m tells where it looked)
-:2: error: cannot assign to constant 'A'" 'nope()
const A = 1; A = 2'
check 1 "-:1: error: cannot call 'x': it is a variable holding integer" 'let x = 1; x()'
check 1 "-:1: error: cannot call integer" '(1)(2)'
check 1 "-:1: error: cannot call string" 'let h = ["x"]; h[0](1)'
check 1 "-:2: error: anonymous function (-:1)(): expects exactly 1 argument, 2 given" 'let f = fn (a) {}
f(1, 2)'
check 1 "-:1: error: pop(): argument 1 must be a variable" 'let p = pop; p([1])'
check 1 "-:1:1: error: 'catch' without 'try'" 'catch e {}'
check 1 "-:1:9: error: expected 'catch' after the 'try' block, found end of file" 'try { } '
check 1 "-:1: error: uncaught" 'try { throw("caught") } catch e {}; throw("uncaught")'
check 1 "-:1: error: assignment to undeclared variable 'x' (declare it with let)" 'x = 1'
check 1 "-:1: error: division by zero" '1 / 0'
check 1 "-:1: error: division by zero" '1 % 0'
check 1 "-:1: error: division by zero" '1.5 / 0.0'
check 1 "-:1: error: division by zero" '1 % 0.0'
check 1 "-:1: error: cannot apply '+' to integer and string" '1 + "a"'
check 1 "-:1: error: cannot apply '-' to array and integer" '[] - 1'
check 1 "-:1: error: cannot apply '&' to double and integer" '1.5 & 1'
check 1 "-:1: error: cannot apply '<<' to boolean and integer" 'true << 1'
check 1 "-:1: error: cannot apply '-' to string" '-"a"'
check 1 "-:1: error: cannot apply '~' to double" '~1.5'
check 1 "-:1: error: cannot compare integer and string with '<'" '1 < "a"'
check 1 "-:1: error: cannot compare null and null with '>='" 'null >= null'
check 1 "-:1: error: shift count 64 out of range (0 to 63)" '1 << 64'
check 1 "-:1: error: shift count -1 out of range (0 to 63)" '1 >> -1'
check 1 "-:1: error: cannot index integer" 'let a = 5; a[0] = 1'
check 1 "-:1: error: cannot append to integer" 'let a = 5; a[] = 1'
check 1 "-:1: error: an array key must be an integer or a string, double given" 'let a = []; a[1.5] = 1'
check 1 "-:1: error: an array key must be an integer or a string, null given" 'print([1][null])'
check 1 "-:1: error: an array key must be an integer or a string, boolean given" 'print([true: 1])'
check 1 "-:1: error: undefined key \"x\"" 'let a = []; a["x"]["y"] = 1'
check 1 "-:1: error: cannot index integer" 'print(5[0])'
check 1 "-:1: error: string index 2 out of range (length 2)" 'print("ab"[2])'
check 1 "-:1: error: a string index must be an integer, string given" 'print("ab"["0"])'
check 1 "-:1: error: cannot iterate over integer" 'for v in 5 {}'
check 1 "-:1: error: f(): expects exactly 1 argument, 0 given" 'fn f(a) {}; f()'
check 1 "-:2: error: unknown name 'g'" 'if true { let g = 1; f() }
fn f() { return g }'
check 1 "-:1: error: call depth limit exceeded in f()" 'fn f(n) { return f(n + 1) }; f(0)'
check 1 "-:1: error: cannot define function 'print': it is a built-in" 'fn print() {}'
check 1 "-:2: error: function 'f' is already defined on line 1" 'fn f() {}
fn f() {}'
# A built-in's misfit is a warning and a null result, as a module function's is.
check 0 "-:1: warning: dump(): expects exactly 1 argument, 0 given" 'dump()'
check 0 "-:1: warning: str(): expects exactly 1 argument, 2 given" 'str(1, 2)'
check 0 "-:1: warning: len(): expects argument 1 to be a string or an array, integer given" 'len(5)'
check 0 "-:1: warning: chr(): expects a byte value from 0 to 255, 256 given" 'chr(256)'
check 0 "-:1: warning: chr(): expects argument 1 to be an integer, string given" 'chr("a")'
check 0 "-:1: warning: ord(): expects a non-empty string, empty string given" 'ord("")'
check 0 "-:1: warning: cells(): expects an array of integers, string element given" 'cells([1, "x"])'
check 0 "-:1: warning: cells(): expects argument 1 to be an array of integers, integer given" 'cells(1)'
check 0 "-:1: warning: defined(): expects argument 1 to be a constant name as a string, integer given" 'defined(1)'
check 0 "-:1: warning: exit(): expects argument 1 to be an integer, string given" 'exit("x")'
check 0 "-:1: warning: exit(): expects at most 1 argument, 2 given" 'exit(1, 2)'
# An array built-in that changes its argument in place needs a variable or an element, as a module
# function's by-reference argument does.
check 1 "-:1: error: sort(): argument 1 must be a variable" 'sort([3, 1])'
check 1 "-:1: error: pop(): argument 1 must be a variable" 'let a = [1]; pop(a[0] + 1)'
check 1 "-:1: error: unknown name 'nowhere'" 'remove(nowhere["k"], 0)'
check 0 "-:1: warning: ord(): expects argument 1 to be a string, boolean given" 'ord(true)'

# ---- every run-time error in each form of its operation ----------------------
# Plain and fused, local, top-level and through a & parameter, with counted
# values in play: on the sanitizer build nothing the failed operation held may
# be left behind.
add="cannot apply '+' to array and integer"
check 1 "-:1: error: $add" 'print([1] + 1)'
check 1 "-:1: error: cannot apply '+' to string and integer" 'print(("a" .. 1) + 1)'
check 1 "-:1: error: $add" 'let a = [1]; print(a + 1)'
check 1 "-:1: error: $add" 'let a = [1]; let b = a + 1'
check 1 "-:1: error: $add" 'let a = [1]; a += 1'
check 1 "-:1: error: $add" 'let a = [1]; let n = 1; print(a + n)'
check 1 "-:1: error: $add" 'fn f() { let a = [1]; let n = 1; return a + n }; f()'
check 1 "-:1: error: $add" 'fn f() { let a = [1]; return a + 1 }; f()'
check 1 "-:1: error: $add" 'let G = [1]; fn f() { G += 1 }; f()'
check 1 "-:1: error: $add" 'let G = [1]; fn f() { return G + 1 }; f()'
check 1 "-:1: error: $add" 'fn f(&r) { return r + 1 }; let a = [1]; f(a)'
check 1 "-:1: error: $add" 'fn f(&r) { r += 1 }; let a = [1]; f(a)'
check 1 "-:1: error: $add" 'fn f(&r) { r += 1 }; let a = [[1]]; f(a[0])'
check 1 "-:1: error: $add" 'let a = [[1]]; a[0] += 1'
check 1 "-:1: error: cannot apply '-' to string and array" 'print("x" - [1])'
check 1 "-:1: error: cannot apply '*' to string and string" 'let s = "ab"; let t = "cd"; print(s * t)'
check 1 "-:1: error: cannot apply '-' to array" 'print(-[1])'
check 1 "-:1: error: cannot apply '~' to string" 'let s = "ab" .. "c"; print(~s)'
check 1 "-:1: error: cannot compare array and string with '<'" 'let a = [1]; print(a < "x")'
check 1 "-:1: error: cannot compare array and integer with '<'" 'let a = [1]; print(a < 1)'
check 1 "-:1: error: division by zero" 'let a = 10; let z = 0; print(a / z)'
check 1 "-:1: error: division by zero" 'let a = 10; print(a % 0)'
check 1 "-:1: error: shift count 99 out of range (0 to 63)" 'let a = 1; print(a << 99)'
# reading and writing elements
check 1 "-:1: error: a string index must be an integer, string given" 'let x = "ab"; print(x["0"])'
check 1 "-:1: error: a string index must be an integer, string given" 'fn f() { let x = "ab"; return x["0"] }; f()'
check 1 "-:1: error: a string index must be an integer, string given" 'let x = "ab"; let k = "0"; print(x[k])'
check 1 "-:1: error: a string index must be an integer, string given" 'let X = "ab"; fn f() { let k = "0"; return X[k] }; f()'
check 1 "-:1: error: cannot index null" 'print(null["1"])'
check 1 "-:1: error: cannot index null" 'let n = null; print(n["1"])'
check 1 "-:1: error: string index 5 out of range (length 2)" 'let x = "ab"; print(x[5])'
check 1 "-:1: error: an array key must be an integer or a string, array given" 'let a = ["k": 1]; print(a[[1]])'
check 1 "-:1: error: an array key must be an integer or a string, array given" 'let a = []; a[[1]] = "v"'
check 1 "-:1: error: an array key must be an integer or a string, array given" 'let a = ["x"]; a[[1]] ..= "v"'
check 1 "-:1: error: an array key must be an integer or a string, double given" 'print(["k" .. "": 1, 1.5: [2]])'
check 1 "-:1: error: cannot index string" 'let a = ["ab"]; a[0]["k"] = [1]'
check 1 "-:1: error: undefined key \"x\"" 'let a = ["y": [1]]; a["x"][0] = "v" .. "w"'
check 1 "-:1: error: cannot append to string" 'let a = ["ab"]; a[0][] = [1]'
check 1 "-:1: error: cannot iterate over double" 'for v in 0.5 + 1 {}'
# names and calls
check 1 "-:1: error: unknown name 'nope'" 'print([1], nope)'
check 1 "-:1: error: unknown name 'nope'" 'let a = "x" .. "y"; print(a .. nope)'
check 1 "-:1: error: assignment to undeclared variable 'x' (declare it with let)" 'x = [1]'
check 1 "-:1: error: cannot call array" 'let f = [[0]]; f[0]([1], 2)'
check 1 "-:1: error: anonymous function (-:1)(): expects exactly 0 arguments, 2 given" 'let f = [fn () {}]; f[0]([1], "a" .. "b")'
check 1 "-:1: error: anonymous function (-:1)(): argument 1 must be a variable" 'let f = fn (&a) {}; f([1])'
check 1 "-:1: error: error in less" 'let a = [[1], [2]]; sort(a, fn (x, y) { throw("error in less") })'
check 1 "-:1: error: sort(): less must return a boolean, array given" 'let a = ["a" .. "b", "c"]; sort(a, fn (x, y) { return [x] })'
check 1 "-:1: error: oops" 'try { let a = [1]; throw("x") } catch e { let b = [e]; throw("oops") }'
check 1 "-:1: error: cannot call 'f': it is a variable holding integer" 'let a = [[1], [2]]; sort(a, fn (x, y) { let f = 5; return f(x) })'
check 1 "-:1: error: cannot call 'x': it is a variable holding array" 'let x = [1]; x([2])'
check 1 "-:1: error: cannot call array" '([1])([2])'
check 1 "-:1: error: f(): expects exactly 1 argument, 2 given" 'fn f(a) {}; f([1], "a" .. "b")'
check 1 "-:1: error: f(): argument 1 must be a variable" 'fn f(&a) {}; f([1])'
check 1 "-:1: error: f(): argument 2 lies inside argument 1" 'fn f(&a, &b) {}; let x = [[1]]; f(x, x[0])'
check 1 "-:1: error: unknown name 'nowhere'" 'fn f(&a) {}; f(nowhere["k"])'
check 1 "-:1: error: cannot index string" 'fn f(&a) {}; let s = "ab"; f(s[0])'
lost="w(): & parameter 'cell' no longer leads into an array"
check 1 "-:1: error: $lost" 'let g = [[1, 2]]; fn w(&cell) { g[0] = "gone" .. ""; cell = [1] }; w(g[0][1])'
check 1 "-:1: error: $lost" 'let g = [[1, 2]]; fn w(&cell) { remove(g, 0); return cell }; w(g[0][1])'
check 1 "-:1: error: $lost" 'let g = [[1]]; fn w(&cell) { g = 5; cell ..= "x" }; w(g[0][0])'
check 1 "-:1: error: $lost" 'let g = [[1]]; fn w(&cell) { g = [2]; cell[0] = [3] }; w(g[0][0])'
check 1 "-:1: error: $lost" 'let g = [[1]]; fn v(&r) { w(r[0]) }; fn w(&cell) { g = []; cell += 1 }; v(g[0])'
check 1 "-:1: error: $lost" 'let g = [[1]]; fn w(&cell) { g = 1; cell() }; w(g[0][0])'
check 1 "-:1: error: call depth limit exceeded in f()" 'fn f(a, s) { return f([a], s .. "") }; f([1], "s" .. 1)'
check 1 "-:1: error: cannot assign to constant 'C'" 'const C = [1]; C[0] = "a" .. "b"'
check 1 "-:1: error: f(): expects exactly 1 argument, 0 given" 'fn f(a) { return a }; print([1], f())'
if [ -n "$PROBE" ]; then
    check 1 "-:1: error: probe_set_ref(): argument 1 must be a variable" 'probe_set_ref([1])' --module "$PROBE"
    check 1 "-:1: error: cannot index integer" 'let a = [1]; probe_set_ref(a[0]["k"])' --module "$PROBE"
fi

# ---- constants, & parameters, compound assignment, include ------------------
check 1 "-:1: error: cannot assign to constant 'A'" 'const A = 1; A = 2'
check 1 "-:2: error: cannot assign to constant 'A'" 'const A = [1]
fn f() { A[0] += 1 }'
check 1 "-:1: error: constant 'A' is already defined on line 1" 'const A = 1; const A = 2'
check 1 "-:2: error: cannot define constant 'A': a variable of that name is declared on line 1" 'let A = 1
const A = 2'
check 1 "-:2: error: cannot declare variable 'A': it is a constant defined on line 1" 'const A = 1
let A = 2'
check 1 "-:1: error: cannot define constant 'ARGV': a variable of that name is declared by the program" 'const ARGV = 1'
# A by-reference argument at the top level declares its variable where it
# is first passed so, in an included file too, whatever was passed before.
check 1 "-:5: error: cannot define constant 'y': a variable of that name is declared on line 4" 'fn val(v) {}
fn set(&v) {}
val(y); val(y)
set(y); set(y)
const y = 1'
printf 'set(made)\n' >"$work/sets.ulx"
check 1 "-:3: error: cannot define constant 'made': a variable of that name is declared in $work/sets.ulx on line 1" "fn set(&v) { v = 1 }
include \"$work/sets.ulx\"
const made = 2"
check 1 "-:1:11: error: constants can only be defined at the top level" 'if true { const X = 1 }'
check 1 "-:1:8: error: expected '=', found end of line" 'const X
'
check 1 "-:1: error: f(): argument 1 must be a variable, not constant 'C'" 'fn f(&x) {}; const C = 3; f(C)'
check 1 "-:1: error: f(): argument 1 must be a variable" 'fn f(&x) {}; f(1 + 2)'
check 1 "-:1: error: f(): argument 2 lies inside argument 1" 'fn f(&a, &b) {}; let x = [[1]]; f(x, x[0])'
check 1 "-:1: error: f(): expects exactly 1 argument, 0 given" 'fn f(&x) {}; f()'
check 1 "-:2: error: cannot declare variable 'x': f() has a & parameter of that name" 'fn f(&x) {
let x = 1 }'
check 1 "-:1:7: error: expected a parameter name, found ')'" 'fn f(&) {}'
check 1 "-:1:17: error: cannot apply '+=' to an append (a[])" 'let a = []; a[] += 1'
check 1 "-:1: error: cannot apply '+' to null and integer" 'let a = []; a[0] += 1'
check 1 "-:1: error: unknown name 'n'" 'n += 1'
check 1 "-:1:5: error: cannot assign to this expression" 'f() += 1'
check 1 "-:1:10: error: files can only be included at the top level" 'fn g() { include "x.ulx" }'
check 1 "-:1:9: error: expected a file name in double quotes, found name 'x'" 'include x'
check 1 "-:1: error: cannot include \"$work/none.ulx\": No such file or directory" "include \"$work/none.ulx\""
printf 'let x = 1\nx +\n' >"$work/bad.ulx"
check 1 "$work/bad.ulx:3:1: error: expected an expression, found end of file" "include \"$work/bad.ulx\""
printf 'fn twice() {}\n' >"$work/twice.ulx"
check 1 "$work/twice.ulx:1: error: function 'twice' is already defined in - on line 1" "fn twice() {}
include \"$work/twice.ulx\""
check 1 "$work/bad.ulx:3:1: error: expected an expression, found end of file" "const A = 1; A = 2
include \"$work/bad.ulx\""
printf 'print(1)\nn += 1\n' >"$work/late.ulx"
check 1 "$work/late.ulx:2: error: unknown name 'n'" "print(0)
include \"$work/late.ulx\"
print(2)"

# ---- by-reference arguments, through the probe module -------------------------
if [ -n "$PROBE" ]; then
    check 1 "-:1: error: probe_set_ref(): argument 1 must be a variable" 'probe_set_ref(1)' --module "$PROBE"
    check 1 "-:1: error: probe_set_ref(): argument 1 must be a variable" 'let a = [1]; probe_set_ref(a[0] + 1)' --module "$PROBE"
    check 1 "-:1: error: probe_set_ref(): argument 1 must be a variable" 'probe_set_ref(PROBE_PERSISTENT)' --module "$PROBE"
    check 1 "-:1: error: unknown name 'nowhere'" 'probe_set_ref(nowhere[0])' --module "$PROBE"
    check 1 "-:1: error: cannot index string" 'let s = "x"; probe_set_ref(s[0])' --module "$PROBE"
    check 1 "-:1: error: cannot define function 'probe_touch': a module defines it" 'fn probe_touch() {}' --module "$PROBE"
    check 1 "-:1: error: unknown function 'vitrel_init'" 'vitrel_init()' --module "$PROBE"
fi

echo "errors: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
