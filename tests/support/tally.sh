# A tally for shell tests, sourced by those that count their cases this way
# (the program's options, the tape player, the docs, system built-ins and
# includes): `pass`, `fail NAME [DETAIL...]`, and `summary LABEL`, which prints
# the counts and fails when any case did; and `expect`, one run of the program
# checked whole, in the folder $work.
passed=0
failed=0

pass() { passed=$((passed + 1)); }
fail() {
    failed=$((failed + 1))
    echo "FAIL: $1"
    shift
    for line in "$@"; do echo "  $line"; done
}
summary() {
    echo "$1: $passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}

# expect NAME STATUS STDOUT STDERR -- ULEX ARGUMENTS...
# Standard input is the file $input when it is set, else empty; $program
# replaces $ULEX when it is set.
expect() {
    name=$1 status=$2 out=$3 err=$4
    shift 5
    "${program:-$ULEX}" "$@" >"$work/out" 2>"$work/err" <"${input:-/dev/null}"
    got=$?
    printf '%s' "$out" >"$work/want-out"
    printf '%s' "$err" >"$work/want-err"
    if [ "$got" -eq "$status" ] && cmp -s "$work/want-out" "$work/out" &&
        cmp -s "$work/want-err" "$work/err"; then
        pass
    else
        fail "$name" "exit status $got, expected $status" \
            "stdout: $(cat "$work/out")" "stderr: $(cat "$work/err")"
    fi
}
