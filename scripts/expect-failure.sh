#!/usr/bin/env bash
# expect-failure.sh TEXT COMMAND [ARGS...]
# Passes only when COMMAND exits with a non-zero code and its output holds
# TEXT, so that a command that fails for another reason (a program not
# found, a prefix not started) does not pass for the failure expected.
set -u
text=$1
shift
output=$("$@" 2>&1)
rc=$?
printf '%s\n' "$output"
if [ "$rc" -eq 0 ]; then
  echo "expect-failure.sh: the command exited with 0" >&2
  exit 1
fi
if ! grep -qF -- "$text" <<<"$output"; then
  echo "expect-failure.sh: the command failed ($rc) without printing '$text'" >&2
  exit 1
fi
