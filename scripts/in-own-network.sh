#!/usr/bin/env bash
# Runs a Windows test with Wine inside a network of its own, so that what it
# sends on the network (broadcasts among it) reaches nothing of this
# machine's real networks and no other test:
#
#   scripts/in-own-network.sh test.exe [arguments...]
#
# Two network namespaces are made for the run: the test's, where the test
# and the programs it starts run (10.231.7.1/24, and its loopback), and the
# peer's, at the other end of a virtual cable (10.231.7.2/24 and
# 10.231.7.66/24), where the test starts the servers and senders that stand
# for the other machines of a network. Nothing is routed out of either.
# Wine makes its sockets in its wineserver, so the test gets a wineserver of
# its own inside the namespace, on a copy of the prefix of the display
# ctest gave the test (scripts/wine-in-display.sh), on that same display.
#
# The test learns the network from QYM_OWN_NETWORK ("<own address> <peer
# address> <other peer address> <peer namespace>"); where no namespace can
# be made (no root, no "ip"), the test runs without it and
# QYM_OWN_NETWORK_PROBLEM says why, so that it can skip saying so.
set -euo pipefail

[ $# -gt 0 ] || { echo "in-own-network: no test" >&2; exit 2; }
root="$(cd "$(dirname "$0")/.." && pwd)"

# The display and prefix ctest gave the test, as wine-in-display.sh finds
# them; otherwise those of the environment the script was started in.
if [ -n "${CTEST_RESOURCE_GROUP_0_DISPLAY:-}" ] && [ -n "${QYM_WINE_DISPLAYS:-}" ]; then
  id="${CTEST_RESOURCE_GROUP_0_DISPLAY#id:}"
  id="${id%%,*}"
  set -a
  # shellcheck disable=SC1090
  . "$QYM_WINE_DISPLAYS/$id.env"
  set +a
fi
[ -n "${DISPLAY:-}" ] && [ -n "${WINEPREFIX:-}" ] || { echo "in-own-network: no Wine display and prefix to run in" >&2; exit 2; }

problem=""
command -v ip >/dev/null || problem="the ip command is missing"
name="qym$$"
own="$name-own"
peer="$name-peer"
cleanup() {
  ip netns del "$own" >/dev/null 2>&1 || true
  ip netns del "$peer" >/dev/null 2>&1 || true
  [ -n "${prefix:-}" ] && rm -rf "$prefix"
  return 0
}
trap cleanup EXIT
if [ -z "$problem" ]; then
  if ! out="$(ip netns add "$own" 2>&1 && ip netns add "$peer" 2>&1)"; then
    problem="no network namespace could be made: $out"
  else
    ip -n "$own" link set lo up
    ip -n "$peer" link set lo up
    ip -n "$own" link add "${name}a" type veth peer name "${name}b" netns "$peer"
    ip -n "$own" addr add 10.231.7.1/24 broadcast 10.231.7.255 dev "${name}a"
    ip -n "$peer" addr add 10.231.7.2/24 broadcast 10.231.7.255 dev "${name}b"
    ip -n "$peer" addr add 10.231.7.66/24 broadcast 10.231.7.255 dev "${name}b"
    ip -n "$own" link set "${name}a" up
    ip -n "$peer" link set "${name}b" up
  fi
fi

if [ -n "$problem" ]; then
  QYM_OWN_NETWORK_PROBLEM="$problem" "$root/scripts/wine-in-display.sh" "$@"
  exit $?
fi

# The prefix copied as it stands (its wineserver goes on serving the
# display's other tests outside): the system folder, which the tests only
# read and which is most of it, as links to the same files.
prefix="$(mktemp -d "${TMPDIR:-/tmp}/qym-own-network.XXXXXX")"
for entry in "$WINEPREFIX"/* "$WINEPREFIX"/.[!.]*; do
  [ -e "$entry" ] || [ -L "$entry" ] || continue
  [ "$(basename "$entry")" = drive_c ] || cp -a "$entry" "$prefix/"
done
mkdir -p "$prefix/drive_c"
for entry in "$WINEPREFIX"/drive_c/* "$WINEPREFIX"/drive_c/.[!.]*; do
  [ -e "$entry" ] || [ -L "$entry" ] || continue
  if [ "$(basename "$entry")" = windows ]; then
    cp -al "$entry" "$prefix/drive_c/" 2>/dev/null || cp -a "$entry" "$prefix/drive_c/"
  else
    cp -a "$entry" "$prefix/drive_c/"
  fi
done
export QYM_OWN_NETWORK="10.231.7.1 10.231.7.2 10.231.7.66 $peer"
export QYM_USE_DISPLAY=1 QYM_WINEPREFIX="$prefix" DISPLAY
unset CTEST_RESOURCE_GROUP_0_DISPLAY QYM_WINE_DISPLAYS WINEPREFIX
ip netns exec "$own" "$root/scripts/with-wine.sh" "$root/scripts/wine-in-display.sh" "$@"
