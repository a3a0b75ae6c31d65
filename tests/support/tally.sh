# A tally for shell tests, sourced by those that count their cases this way
# (the tape player's, the program's options, the docs): `pass`, `fail NAME
# [DETAIL...]`, and `summary LABEL`, which prints the counts and fails when any
# case did.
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
