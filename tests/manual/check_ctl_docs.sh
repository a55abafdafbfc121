#!/usr/bin/env bash
# sluicectl's manual page renders without a warning, and the manual and the
# bash completion name every command, option, setting name and exit code that
# "sluicectl --help" and "sluicectl help COMMAND" list, so they cannot drift
# apart.
#   check_ctl_docs.sh MANUAL COMPLETION SLUICECTL
set -euo pipefail
manual=$1
completion=$2
program=$3

warnings=$(LANG=C.UTF-8 groff -k -ww -man -Tutf8 -z "$manual" 2>&1)
if [ -n "$warnings" ]; then
    echo "groff warns about $manual:" >&2
    echo "$warnings" >&2
    exit 1
fi

# shellcheck source=/dev/null
source "$completion"
# The completion's offers for the command line "$@" with the last word being completed.
offers() {
    COMP_WORDS=(sluicectl "$@")
    COMP_CWORD=$#
    COMPREPLY=()
    _sluicectl
    echo "${COMPREPLY[*]}"
}

status=0
commands=$(sed -n 's/^  \([a-z]\+\)  .*/\1/p' <<<"$("$program" --help)")
[ -n "$commands" ] || { echo "no commands in the help" >&2; exit 1; }
for command in $commands; do
    if ! grep -qx "\.B $command" "$manual"; then
        echo "the manual does not describe the command '$command'" >&2
        status=1
    fi
    if ! grep -qw "$command" <<<"$(offers "")"; then
        echo "the completion does not offer the command '$command'" >&2
        status=1
    fi
    usage=$("$program" help "$command")
    offered=$(offers "$command" "--")
    for option in $(grep -oE -- '--[a-z0-9-]+' <<<"$usage" | sort -u); do
        # groff spells a hyphen "\-".
        if ! grep -qF -- "${option//-/\\-}" "$manual"; then
            echo "the manual does not name the option '$option' of '$command'" >&2
            status=1
        fi
        if ! grep -qw -- "$option" <<<"$offered"; then
            echo "the completion does not offer '$option' after '$command'" >&2
            status=1
        fi
    done
done
# The setting names of "sluicectl help config" are in the manual and offered
# after "config set".
for name in $(sed -n 's/^  \([a-z][a-z0-9-]*\)  .*/\1/p' <<<"$("$program" help config)"); do
    if ! grep -qxF ".B ${name//-/\\-}" "$manual"; then
        echo "the manual does not describe the setting '$name'" >&2
        status=1
    fi
    if ! grep -qw -- "$name" <<<"$(offers config set "")"; then
        echo "the completion does not offer the setting '$name'" >&2
        status=1
    fi
done
for code in 0 1 2 3; do
    if ! grep -qF "$code " <<<"$("$program" --help)" || ! grep -qx "\.B $code" "$manual"; then
        echo "exit code $code is missing from the help or the manual" >&2
        status=1
    fi
done
exit $status
