#!/usr/bin/env bash
# Tests wait for what they need, never for a time: a sleep in tests/ outside
# the harness fails this check, unless the line, or a comment at most five
# lines above it (one comment may serve a short table), says "span:" and why
# that stretch of time is itself the behaviour under test (a lease running
# out on a real daemon, a fake server that runs while a file is there).
# The harness is tests/support/ (PollUntil, BackgroundRun and the shell's
# poll_until) and the lab's builder tests/lab/lab-router.sh.
#
#   no_bare_sleep_test.sh SOURCE_DIR
set -euo pipefail
cd "${1:?usage: no_bare_sleep_test.sh SOURCE_DIR}"

readonly SLEEP='\b(sleep_for|sleep_until|usleep|nanosleep|qWait|qSleep|SleepMs)\b|(^|[^_[:alnum:]])sleep([[:space:]]+[0-9]|\()'

found=$(grep -rnE --include='*.cpp' --include='*.h' --include='*.sh' --include='*.py' "$SLEEP" tests |
    grep -v -e '^tests/support/' -e '^tests/lab/lab-router\.sh:' -e '^tests/no_bare_sleep_test\.sh:' ||
    true)
bad=0
while IFS=: read -r file line _; do
    [ -n "$file" ] || continue
    from=$((line > 5 ? line - 5 : 1))
    if ! sed -n "${from},${line}p" "$file" | grep -q 'span:'; then
        echo "$file:$line: a bare sleep: wait for the condition with PollUntil" \
            "(tests/support/poll_until.h), or say why the span is the behaviour (span: ...)" >&2
        bad=1
    fi
done <<<"$found"
exit "$bad"
