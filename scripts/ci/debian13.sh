#!/usr/bin/env bash
# The test command in a Debian 13 (trixie) chroot: a minbase system made with debootstrap, kept
# under a cache folder outside the clone (rebuilt when missing) with the apt package cache and a
# ccache folder bound into it, so a second run installs and compiles little. The checkout's files
# (tracked and untracked, not ignored) are copied into a fresh folder inside it each run. Every
# mount is made in a mount namespace of this script's own and taken down by a trap, also on
# failure; the tests run with their own process, IPC and network namespaces, so the host checks'
# fixed X displays, JACK servers and `pkill` patterns meet nothing of the machine's.
#
# Usage: scripts/ci/debian13.sh [COMMAND...]   (default: bash scripts/test.sh; run as root)
#   BREVANE_CI_CACHE  the cache folder (default /var/cache/brevane-ci)
#   BREVANE_CI_ROOT   the chroot (default $BREVANE_CI_CACHE/trixie)
#   BREVANE_CI_MIRROR the Debian mirror (default: the host's first apt source, else deb.debian.org)
#   BREVANE_JOBS      compile jobs inside (default: one per processor)
#   BREVANE_CI_KEEP_BUILD=1 keeps the chroot's build/ folder of the last run (for working on it)
set -euo pipefail
{ # read whole before it runs: an edit of this file during a run changes nothing in it
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
release=trixie
cache=${BREVANE_CI_CACHE:-/var/cache/brevane-ci}
root=${BREVANE_CI_ROOT:-$cache/$release}
[ "$(id -u)" -eq 0 ] || { echo "debian13.sh: run as root (debootstrap, chroot, mounts)" >&2; exit 2; }

if [ "${1:-}" != --inside ]; then
    mirror=${BREVANE_CI_MIRROR:-$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources 2> /dev/null || true)}
    mirror=${mirror:-http://deb.debian.org/debian}
    mkdir -p "$cache/apt-$release" "$cache/ccache-$release" "$cache/debootstrap"
    if [ ! -e "$root/.brevane-ci-ready" ]; then
        command -v debootstrap > /dev/null || apt-get install -y -q debootstrap
        echo "debian13.sh: making the $release chroot in $root"
        rm -rf "$root"
        debootstrap --variant=minbase --cache-dir="$cache/debootstrap" "$release" "$root" "$mirror" \
            > "$cache/debootstrap-$release.log" 2>&1 || { tail -n 30 "$cache/debootstrap-$release.log"; exit 1; }
        touch "$root/.brevane-ci-ready"
    fi
    # The mounts live in this namespace only: they vanish with it, whatever happens.
    exec unshare --mount --propagation private --pid --fork --ipc bash "$source_dir/scripts/ci/debian13.sh" --inside "$@"
fi
shift

mounted=()
unmount_all() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[i]}" 2> /dev/null || umount -l "${mounted[i]}" || true; done
}
trap unmount_all EXIT
bind() { # source, target inside the root
    mkdir -p "$root$2"
    mount --bind "$1" "$root$2"
    mounted+=("$root$2")
}
mount -t proc proc "$root/proc" && mounted+=("$root/proc")
bind /sys /sys
bind /dev /dev
bind /dev/pts /dev/pts
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm" && mounted+=("$root/dev/shm")
mount -t tmpfs -o mode=1777 tmpfs "$root/tmp" && mounted+=("$root/tmp")
bind "$cache/apt-$release" /var/cache/apt/archives
bind "$cache/ccache-$release" /root/.cache/ccache
cp /etc/resolv.conf "$root/etc/resolv.conf"

if [ -n "${BREVANE_CI_KEEP_BUILD:-}" ] && [ -d "$root/root/brevane" ]; then
    find "$root/root/brevane" -mindepth 1 -maxdepth 1 ! -name build -exec rm -rf {} +
else
    rm -rf "$root/root/brevane"
fi
mkdir -p "$root/root/brevane"
(cd "$source_dir" && git ls-files -co --exclude-standard -z | tar --null -T - -cf -) | tar -xf - -C "$root/root/brevane"

# A command inside the chroot as a fresh login would run it; with --offline in a network namespace
# of its own that has only a loopback.
in_root() {
    local prefix=()
    if [ "$1" = --offline ]; then
        prefix=(unshare --net bash -c 'ip link set lo up 2> /dev/null || true; exec "$@"' bash)
        shift
    fi
    "${prefix[@]}" chroot "$root" env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        LANG=C.UTF-8 CCACHE_DIR=/root/.cache/ccache ${BREVANE_JOBS:+BREVANE_JOBS=$BREVANE_JOBS} bash -c 'cd /root/brevane && "$@"' bash "$@"
}
command=("$@")
[ ${#command[@]} -gt 0 ] || command=(bash scripts/test.sh)
# Packages first, with the network; then the command without it (its install step finds
# everything there).
in_root bash scripts/install-deps.sh --tests
in_root --offline "${command[@]}"
exit
}
