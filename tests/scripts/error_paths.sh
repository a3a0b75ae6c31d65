#!/bin/sh
# Every run-time error the machine raises, in each form of the operation that
# raises it (plain and fused, local, top-level and through a & parameter):
# the script stops with the one diagnostic and status 1, and, on the
# sanitizer build, with nothing of what the failed operation held left
# behind. Usage: error_paths.sh ULEX [PROBE_MODULE]
ULEX=$1
PROBE=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

# check MESSAGE CODE [ULEX OPTIONS...]: CODE fails on its last line.
check() {
    message=$1 code=$2
    shift 2
    "$ULEX" --no-default-modules "$@" -r "$code" >"$work/out" 2>"$work/err" </dev/null
    got=$?
    line=$(printf '%s\n' "$code" | wc -l)
    printf '%s\n' "-:$line: error: $message" >"$work/expected"
    if [ "$got" -eq 1 ] && cmp -s "$work/expected" "$work/err"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL: $code"
        echo "  exit status $got, expected 1"
        diff -u "$work/expected" "$work/err" | sed 's/^/  /'
    fi
}

add="cannot apply '+' to array and integer"
# ---- operators, with counted operands in every form ----------------------------
check "$add" 'print([1] + 1)'
check "cannot apply '+' to string and integer" 'print(("a" .. 1) + 1)'
check "$add" 'let a = [1]; print(a + 1)'
check "$add" 'let a = [1]; let b = a + 1'
check "$add" 'let a = [1]; a += 1'
check "$add" 'let a = [1]; let n = 1; print(a + n)'
check "$add" 'fn f() { let a = [1]; let n = 1; return a + n }; f()'
check "$add" 'fn f() { let a = [1]; return a + 1 }; f()'
check "$add" 'let G = [1]; fn f() { G += 1 }; f()'
check "$add" 'let G = [1]; fn f() { return G + 1 }; f()'
check "$add" 'fn f(&r) { return r + 1 }; let a = [1]; f(a)'
check "$add" 'fn f(&r) { r += 1 }; let a = [1]; f(a)'
check "$add" 'fn f(&r) { r += 1 }; let a = [[1]]; f(a[0])'
check "$add" 'let a = [[1]]; a[0] += 1'
check "cannot apply '-' to string and array" 'print("x" - [1])'
check "cannot apply '*' to string and string" 'let s = "ab"; let t = "cd"; print(s * t)'
check "cannot apply '-' to array" 'print(-[1])'
check "cannot apply '~' to string" 'let s = "ab" .. "c"; print(~s)'
check "cannot compare array and string with '<'" 'let a = [1]; print(a < "x")'
check "cannot compare array and integer with '<'" 'let a = [1]; print(a < 1)'
check "division by zero" 'let a = 10; let z = 0; print(a / z)'
check "division by zero" 'let a = 10; print(a % 0)'
check "shift count 99 out of range (0 to 63)" 'let a = 1; print(a << 99)'
# ---- reading and writing elements ------------------------------------------------
check "a string index must be an integer, string given" 'let x = "ab"; print(x["0"])'
check "a string index must be an integer, string given" 'fn f() { let x = "ab"; return x["0"] }; f()'
check "a string index must be an integer, string given" 'let x = "ab"; let k = "0"; print(x[k])'
check "a string index must be an integer, string given" 'let X = "ab"; fn f() { let k = "0"; return X[k] }; f()'
check "cannot index null" 'print(null["1"])'
check "cannot index null" 'let n = null; print(n["1"])'
check "string index 5 out of range (length 2)" 'let x = "ab"; print(x[5])'
check "an array key must be an integer or a string, array given" 'let a = ["k": 1]; print(a[[1]])'
check "an array key must be an integer or a string, array given" 'let a = []; a[[1]] = "v"'
check "an array key must be an integer or a string, array given" 'let a = ["x"]; a[[1]] ..= "v"'
check "an array key must be an integer or a string, double given" 'print(["k" .. "": 1, 1.5: [2]])'
check "cannot index string" 'let a = ["ab"]; a[0]["k"] = [1]'
check "undefined key \"x\"" 'let a = ["y": [1]]; a["x"][0] = "v" .. "w"'
check "cannot append to string" 'let a = ["ab"]; a[0][] = [1]'
check "cannot iterate over double" 'for v in 0.5 + 1 {}'
# ---- names and calls -------------------------------------------------------------
check "unknown name 'nope'" 'print([1], nope)'
check "unknown name 'nope'" 'let a = "x" .. "y"; print(a .. nope)'
check "assignment to undeclared variable 'x' (declare it with let)" 'x = [1]'
check "cannot call array" 'let f = [[0]]; f[0]([1], 2)'
check "anonymous function (-:1)(): expects exactly 0 arguments, 2 given" 'let f = [fn () {}]; f[0]([1], "a" .. "b")'
check "anonymous function (-:1)(): argument 1 must be a variable" 'let f = fn (&a) {}; f([1])'
check "error in less" 'let a = [[1], [2]]; sort(a, fn (x, y) { throw("error in less") })'
check "sort(): less must return a boolean, array given" 'let a = ["a" .. "b", "c"]; sort(a, fn (x, y) { return [x] })'
check "oops" 'try { let a = [1]; throw("x") } catch e { let b = [e]; throw("oops") }'
check "cannot call 'f': it is a variable holding integer" 'let a = [[1], [2]]; sort(a, fn (x, y) { let f = 5; return f(x) })'
check "cannot call 'x': it is a variable holding array" 'let x = [1]; x([2])'
check "cannot call array" '([1])([2])'
check "f(): expects exactly 1 argument, 2 given" 'fn f(a) {}; f([1], "a" .. "b")'
check "f(): argument 1 must be a variable" 'fn f(&a) {}; f([1])'
check "f(): argument 2 lies inside argument 1" 'fn f(&a, &b) {}; let x = [[1]]; f(x, x[0])'
check "unknown name 'nowhere'" 'fn f(&a) {}; f(nowhere["k"])'
check "cannot index string" 'fn f(&a) {}; let s = "ab"; f(s[0])'
lost="w(): & parameter 'cell' no longer leads into an array"
check "$lost" 'let g = [[1, 2]]; fn w(&cell) { g[0] = "gone" .. ""; cell = [1] }; w(g[0][1])'
check "$lost" 'let g = [[1, 2]]; fn w(&cell) { remove(g, 0); return cell }; w(g[0][1])'
check "$lost" 'let g = [[1]]; fn w(&cell) { g = 5; cell ..= "x" }; w(g[0][0])'
check "$lost" 'let g = [[1]]; fn w(&cell) { g = [2]; cell[0] = [3] }; w(g[0][0])'
check "$lost" 'let g = [[1]]; fn v(&r) { w(r[0]) }; fn w(&cell) { g = []; cell += 1 }; v(g[0])'
check "$lost" 'let g = [[1]]; fn w(&cell) { g = 1; cell() }; w(g[0][0])'
check "call depth limit exceeded in f()" 'fn f(a, s) { return f([a], s .. "x") }; f([1], "s")'
check "cannot assign to constant 'C'" 'const C = [1]; C[0] = "a" .. "b"'
check "f(): expects exactly 1 argument, 0 given" 'fn f(a) { return a }; print([1], f())'
if [ -n "$PROBE" ]; then
    check "probe_set_ref(): argument 1 must be a variable" 'probe_set_ref([1])' --module "$PROBE"
    check "cannot index integer" 'let a = [1]; probe_set_ref(a[0]["k"])' --module "$PROBE"
fi

echo "error paths: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
