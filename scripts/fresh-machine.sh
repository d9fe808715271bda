#!/usr/bin/env bash
# Runs .ci/run as on a new Debian 12 machine: a minimal Debian 12 (bookworm)
# system made with debootstrap, a clean clone of one commit of this
# repository, and nothing else of this machine; the project's scripts
# install what they need with apt-get. Needs root.
#
#   scripts/fresh-machine.sh [--cpus LIST] [--cold] [--keep] [--dir DIR] [COMMIT]
#   scripts/fresh-machine.sh --dir DIR --reuse [--command CMD] [--cpus LIST]
#
# COMMIT (default HEAD) is cloned from this repository; changes not committed
# are not part of the run. The base system is made once and kept under
# ~/.cache/quillorymatic/fresh-machine, and so are the downloaded packages and
# the caches under ~/.cache of these runs (compiler cache, cross-built
# libjpeg; a re-run is then fast), unless --cold: that run starts with
# neither. --cpus runs everything on those processors only (taskset -c LIST),
# as on a smaller machine. --keep leaves the system in its folder afterwards
# (DIR, or a new folder under /var/tmp); --reuse runs again in a system kept
# so, as it is. --command runs CMD (bash, in the clone) instead of .ci/run.
# Every line of the run is prefixed with the seconds since its start; the
# whole log is kept under the cache folder's logs/.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

cpus="" cold=0 keep=0 reuse=0 dir="" commit=HEAD command="bash .ci/run"
while [ $# -gt 0 ]; do
  case "$1" in
    --cpus) cpus="$2"; shift 2 ;;
    --cold) cold=1; shift ;;
    --keep) keep=1; shift ;;
    --reuse) reuse=1; keep=1; shift ;;
    --dir) dir="$2"; shift 2 ;;
    --command) command="$2"; shift 2 ;;
    -h|--help) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "fresh-machine: unknown option $1" >&2; exit 2 ;;
    *) commit="$1"; shift ;;
  esac
done
[ "$(id -u)" = 0 ] || { echo "fresh-machine: needs root (debootstrap, chroot, mounts)" >&2; exit 2; }

cache="${XDG_CACHE_HOME:-$HOME/.cache}/quillorymatic/fresh-machine"
base="$cache/bookworm-base"
mkdir -p "$cache/logs"

start=$SECONDS
stamp() { echo "fresh-machine [$((SECONDS - start))s] $*"; }

# The Debian 12 sources of this machine's own apt configuration
# (/etc/apt/sources.list, /etc/apt/sources.list.d/*.list and *.sources):
# every entry for bookworm and its updates, security and backports suites,
# as the new system's sources (deb822). The first line printed is the
# archive of the plain bookworm suite, which debootstrap makes the base
# system from.
command -v python3 >/dev/null || { echo "fresh-machine: needs python3 to read the apt sources" >&2; exit 2; }
debian_sources() {
  python3 - <<'PY'
import glob, re, sys

release = "bookworm"
entries = []  # (uris, suites, components, options)

def wanted(suite):
    return suite == release or suite.startswith(release + "-")

for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
    try:
        lines = open(path, encoding="utf-8").read().splitlines()
    except OSError:
        continue
    for line in lines:
        line = line.split("#", 1)[0].strip()
        m = re.match(r"^deb\s+(?:\[([^\]]*)\]\s+)?(\S+)\s+(\S+)\s*(.*)$", line)
        if not m:
            continue
        options = {}
        for option in (m.group(1) or "").split():
            key, _, value = option.partition("=")
            options[{"signed-by": "Signed-By", "arch": "Architectures"}.get(key, key)] = value
        entries.append(([m.group(2)], [m.group(3)], m.group(4).split(), options))

for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
    try:
        text = open(path, encoding="utf-8").read()
    except OSError:
        continue
    for stanza in re.split(r"\n\s*\n", text):
        fields, key = {}, None
        for line in stanza.splitlines():
            if line.startswith("#"):
                continue
            if line[:1] in (" ", "\t") and key:
                fields[key] += "\n" + line
            elif ":" in line:
                key, _, value = line.partition(":")
                key = key.strip()
                fields[key] = value.strip()
        if "deb" not in fields.get("Types", "").split() or fields.get("Enabled", "yes").lower() == "no":
            continue
        options = {k: v for k, v in fields.items() if k not in ("Types", "URIs", "Suites", "Components")}
        entries.append((fields.get("URIs", "").split(), fields.get("Suites", "").split(),
                        fields.get("Components", "").split(), options))

kept = []
for uris, suites, components, options in entries:
    suites = [s for s in suites if wanted(s)]
    if uris and suites:
        kept.append((uris, suites, components, options))
base = next((uris[0] for uris, suites, _, _ in kept if release in suites), None)
if not base:
    sys.exit("fresh-machine: the apt configuration of this machine has no source for " + release)
print(base)
for uris, suites, components, options in kept:
    print("Types: deb")
    print("URIs: " + " ".join(uris))
    print("Suites: " + " ".join(suites))
    if components:
        print("Components: " + " ".join(components))
    for key, value in options.items():
        print(key + ": " + value)
    print()
PY
}
sources="$(debian_sources)" || exit 2
mirror="$(head -n 1 <<<"$sources")"

# The base system, once: Debian's minimal variant with git to clone with.
make_base() {
  command -v debootstrap >/dev/null || {
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
  }
  stamp "making the base system in $base"
  rm -rf --one-file-system "${base:?}"
  mkdir -p "$base"
  unshare --mount --propagation private \
    debootstrap --variant=minbase --include=git bookworm "$base" "$mirror" >"$cache/logs/debootstrap.log" 2>&1 ||
    { tail -n 20 "$cache/logs/debootstrap.log"; exit 1; }
  chroot "$base" apt-get clean
  rm -rf "${base:?}/var/lib/apt/lists/"*
  touch "$base/.done"
  stamp "base system made"
}

# A copy of the base system holding a clean clone of the commit, where a
# new user's clone would be.
new_system() {
  local sha
  sha="$(git -C "$here" rev-parse --verify "$commit^{commit}")"
  if [ -n "$(git -C "$here" status --porcelain --untracked-files=no)" ]; then
    echo "fresh-machine: the work tree has changes not committed; running ${sha:0:12} without them"
  fi
  [ -f "$base/.done" ] || make_base
  [ -n "$dir" ] || dir="$(mktemp -d /var/tmp/qym-fresh.XXXXXX)"
  mkdir -p "$dir"
  root="$dir/root"
  [ ! -e "$root" ] || { echo "fresh-machine: $root exists already" >&2; exit 2; }
  cp -a "$base" "$root"
  rm -f "$root/.done"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  # The host names every installed Debian system has (debootstrap writes
  # none): "localhost" is the loopback address.
  [ -s "$root/etc/hosts" ] || printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' >"$root/etc/hosts"
  # The sources of this machine, with the key rings they name.
  rm -f "$root/etc/apt/sources.list"
  tail -n +2 <<<"$sources" >"$root/etc/apt/sources.list.d/debian.sources"
  grep -E '^Signed-By: /' <<<"$sources" | sed 's/^Signed-By: //' | sort -u | while read -r ring; do
    [ -e "$root$ring" ] || { [ -f "$ring" ] && install -D -m 644 "$ring" "$root$ring"; }
  done
  stamp "base system copied to $root"
  local repo="$root/root/quillorymatic"
  git clone --quiet --no-local --no-checkout "$here" "$repo"
  git -C "$repo" checkout --quiet --detach "$sha" 2>/dev/null ||
    { git -C "$repo" fetch --quiet "$here" "$sha" && git -C "$repo" checkout --quiet --detach "$sha"; }
  stamp "cloned ${sha:0:12}"
}

if [ "$reuse" = 1 ]; then
  [ -n "$dir" ] && [ -d "$dir/root/root/quillorymatic" ] ||
    { echo "fresh-machine: --reuse needs the --dir of a kept run" >&2; exit 2; }
  root="$dir/root"
else
  new_system
fi
sha="$(git -C "$root/root/quillorymatic" rev-parse HEAD)"

# Kept between runs unless --cold: the packages apt-get downloads and the
# caches under ~/.cache.
binds=()
if [ "$cold" = 0 ]; then
  mkdir -p "$cache/apt-archives/partial" "$cache/home-cache"
  binds=("$cache/apt-archives:/var/cache/apt/archives" "$cache/home-cache:/root/.cache")
fi

tag="${cpus:+-cpus$cpus}"
[ "$cold" = 0 ] || tag="$tag-cold"
log="$cache/logs/$(date +%Y%m%d-%H%M%S)-${sha:0:12}$tag.log"
run_start=$SECONDS
stamp "running: $command (log: $log)"
affinity=()
[ -z "$cpus" ] || affinity=(taskset -c "$cpus")

# A mount and process namespace of its own: whatever the run mounts or
# leaves running ends with it.
set +e
QYM_FRESH_COMMAND="$command" "${affinity[@]}" unshare --mount --pid --fork --propagation private \
  /bin/bash -s -- "$root" "${binds[@]}" <<'INSIDE' 2>&1 |
set -e
root="$1"; shift
# The system's root is a mount of its own, as on a machine: tools that make
# a mount namespace of their own (ip netns exec) make "/" a follower first.
mount --bind "$root" "$root"
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --rbind /dev "$root/dev"
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
mount -t tmpfs -o mode=755 tmpfs "$root/run"
for bind in "$@"; do
  mkdir -p "$root${bind#*:}"
  mount --bind "${bind%%:*}" "$root${bind#*:}"
done
echo "processors: $(chroot "$root" nproc)"
exec chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  LANG=C.UTF-8 TERM=dumb CI=true /bin/bash -c "cd /root/quillorymatic && { $QYM_FRESH_COMMAND; } </dev/null"
INSIDE
  while IFS= read -r line; do printf '[%5ds] %s\n' $((SECONDS - run_start)) "$line"; done | tee "$log"
rc=${PIPESTATUS[0]}
set -e
stamp "ended with $rc after $((SECONDS - run_start)) s"

if [ "$keep" = 1 ]; then
  stamp "kept in $root"
else
  # The mounts lived in the run's own namespace; never delete through one.
  if findmnt -rn -o TARGET | grep -qF "$root"; then
    echo "fresh-machine: something is still mounted under $root; left in place" >&2
  else
    rm -rf --one-file-system "${dir:?}"
  fi
fi
exit "$rc"
