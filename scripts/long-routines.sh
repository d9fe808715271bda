#!/usr/bin/env bash
# Lists the routines longer than a number of lines (default 150), longest
# first: lines from a routine's head to its closing brace, a lambda counted
# in the routine it stands in. Folders default to the program's.
#   scripts/long-routines.sh [lines] [folder...]
set -euo pipefail
cd "$(dirname "$0")/.."
limit="${1:-150}"
shift || true
[ $# -gt 0 ] || set -- src hook lang
ctags -R --languages=C++ --kinds-C++=f --fields=+ne -x --_xformat='%N	%F	%n	%{end}' "$@" 2>/dev/null |
  awk -F'\t' -v limit="$limit" '$4 != "" { n = $4 - $3 + 1; if (n > limit) printf "%5d  %s:%d  %s\n", n, $2, $3, $1 }' |
  sort -rn
