#!/bin/sh
# The user docs against the program's own tables, as `ulex --help` prints them:
# every option in the man page's OPTIONS and in the README, every tape command
# and key name in both.
# Usage: docs.sh ULEX SOURCE_DIR
ULEX=$1 src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$src/tests/support/tally.sh"

"$ULEX" --no-default-modules --help >"$work/help" || { fail "ulex --help"; summary docs; exit 1; }
man=$src/docs/ulex.1
readme=$src/README.md
# The man page's OPTIONS section, and its words as they read with roff's \- as -.
sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$man" | sed 's/\\-/-/g' >"$work/options.1"
sed 's/\\-/-/g' "$man" >"$work/man"

# The option lines: between the usage line and the first blank line.
sed -n '2,/^$/p' "$work/help" | grep -o '^  [-A-Z][^ ]*\( --[a-z]*\)\?' |
    sed 's/^  //; s/,//' | tr ' ' '\n' >"$work/option-names"
[ "$(wc -l <"$work/option-names")" -ge 10 ] || fail "the options from --help" "$(cat "$work/option-names")"
while read -r option; do
    case $option in FILE | -) continue ;; esac
    if grep -Eq "^\.(B|BI|BR) (.* )?$option( |$)" "$work/options.1"; then pass; else
        fail "$option in the man page's OPTIONS"; fi
    if grep -q -- "\`[^\`]*$option[ \`]" "$readme"; then pass; else fail "$option in the README"; fi
done <"$work/option-names"

# The tape commands: the lines after "Tape commands", up to the blank line.
sed -n '/^Tape commands/,/^$/p' "$work/help" | sed -n 's/^  \([a-z][a-z]*\) .*/\1/p' >"$work/commands"
[ "$(wc -l <"$work/commands")" -ge 8 ] || fail "the tape commands from --help" "$(cat "$work/commands")"
while read -r command; do
    if grep -Eq "^\.BR? $command( |,|\.|$)" "$work/man"; then pass; else fail "tape command $command in the man page"; fi
    if grep -q "\`$command[ \`]" "$readme"; then pass; else fail "tape command $command in the README"; fi
done <"$work/commands"

# The key names, each in the README's list of them.
sed -n '/^  Keys:/,/\.$/p' "$work/help" | tr '\n' ' ' | sed 's/^ *Keys: //; s/ or one printable character\. *$//' |
    tr ',' '\n' | sed 's/^ *//; s/ *$//' >"$work/keys"
[ "$(wc -l <"$work/keys")" -ge 15 ] || fail "the key names from --help" "$(cat "$work/keys")"
sed -n '/^- The commands/,/^- Put/p' "$readme" | tr '\n' ' ' >"$work/readme-commands"
while read -r key; do
    if grep -qF "$key" "$work/readme-commands"; then pass; else fail "key $key in the README's list"; fi
done <"$work/keys"

summary docs
