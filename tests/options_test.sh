#!/usr/bin/env bash
# Checks that every option --help lists, of plenvar and of plenvar experiment,
# is described in the manual page (as an option's tag, among the program's
# options or under "Options of experiment") and offered by the bash
# completion after "-" in the same command, and that the completion offers no
# option --help does not list.
# Usage: options_test.sh PLENVAR COMPLETION MANUAL_PAGE
set -uo pipefail
plenvar=$1
completion=$2
page=$3

failed=0
fail() {
  echo "FAIL $*"
  failed=$((failed + 1))
}

# The options in the first column of a help text: "  -o,--output-dir DIR".
listed() { "$plenvar" "$@" --help | awk '/^  -/ { print $1 }' | tr ',' '\n' | sort -u; }

# What the completion offers after "-" once the words given are typed.
offered() {
  bash -c 'source "$1"; shift; COMP_WORDS=(plenvar "$@" -); COMP_CWORD=$(($# + 1)); _plenvar
           printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$@" | sort -u
}

# The rendered manual page's OPTIONS section, split at its experiment part.
text=$(MANWIDTH=80 man -l "$page" 2>&1 | col -b)
options=$(sed -n '/^OPTIONS$/,/^[A-Z]/p' <<<"$text")
program_part=$(sed '/^   Options of experiment$/,$d' <<<"$options")
experiment_part=$(sed -n '/^   Options of experiment$/,/^   [A-Z]/p' <<<"$options")
[ -n "$experiment_part" ] || fail "the manual page has no 'Options of experiment' under OPTIONS"

check_command() {
  local what=$1 part=$2
  shift 2
  local help completed option count=0 before=$failed
  help=$(listed "$@")
  completed=$(offered "$@")
  [ -n "$help" ] || fail "$what --help lists no option"
  for option in $help; do
    count=$((count + 1))
    # A tag line: 7 spaces, maybe other names before, then the option.
    grep -qE -- "^       (.*, )?${option}( |,|$)" <<<"$part" || fail "the manual page does not describe $what $option"
  done
  [ "$completed" = "$help" ] ||
    fail "the completion of $what offers $(tr '\n' ' ' <<<"$completed")but --help lists $(tr '\n' ' ' <<<"$help")"
  [ "$failed" -eq "$before" ] && echo "ok   $what: $count options of --help described and completed"
}

check_command plenvar "$program_part"
check_command "plenvar experiment" "$experiment_part" experiment
[ "$failed" -eq 0 ]
