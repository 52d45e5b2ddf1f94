#!/usr/bin/env bash
# Installs what the arm64 cross build needs (skips apt when all is there): the aarch64 cross
# compiler, qemu-user with its binfmt registration (the build runs the LV2 Turtle helper and the
# test discovery, which are arm64 programs), and the arm64 libraries the build links, side by
# side with the amd64 ones (Debian multiarch). The JUCE modules are sources: the amd64 package's
# copy serves (juce-modules-source:arm64 would replace it). Runs apt under the machine's apt lock
# (/tmp/brevane-apt.lock) when flock is there. Run as root, or with sudo available.
set -euo pipefail

libraries=(
    libasound2-dev libjack-jackd2-dev libfreetype-dev libpng-dev libjpeg-dev zlib1g-dev
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxrender-dev
    libflac-dev libvorbis-dev libogg-dev libfftw3-dev libgtest-dev libbenchmark-dev libebur128-dev
    liblilv-dev
)
packages=(g++-aarch64-linux-gnu qemu-user qemu-user-binfmt binutils-aarch64-linux-gnu)
for library in "${libraries[@]}"; do
    packages+=("$library:arm64")
done

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
lock=()
if command -v flock > /dev/null; then
    lock=(flock /tmp/brevane-apt.lock)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    $sudo "${lock[@]}" dpkg --add-architecture arm64
fi
$sudo "${lock[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo "${lock[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
