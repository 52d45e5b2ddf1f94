#!/usr/bin/env bash
# Installs the Debian packages a job needs (skips apt when all are already there). Without
# options: what building, rendering, packaging and installing need, nothing more. --tests adds the
# test command's libraries and the hosts and tools the tests run (lilv, jalv with JACK, Ardour,
# Audacity, lv2file, Xvfb, xdotool, ImageMagick, sox, ffmpeg, lintian); --tools adds the model and
# artwork tools' Python packages (PyTorch, SciPy, cairo). Options combine. Run as root, or with
# sudo available.
#
# Debian 12 (bookworm, JUCE 7.0.5) and Debian 13 (trixie, JUCE 8.0.6) on amd64 are the systems it
# knows; each release's own names are chosen from /etc/os-release. --supported exits 0 on such a
# system (where --tests installs every host the checks run) and 1 elsewhere, installing nothing.
set -euo pipefail

release=$( (. /etc/os-release 2> /dev/null && echo "${ID:-}-${VERSION_CODENAME:-}") || true)
arch=$(dpkg --print-architecture 2> /dev/null || true)
case "$release" in
debian-bookworm | debian-trixie) known=yes ;;
*) known=no ;;
esac
[ "$arch" = amd64 ] || known=no

packages=(
    build-essential cmake pkg-config ccache
    juce-modules-source libasound2-dev libjack-jackd2-dev libfreetype-dev libpng-dev libjpeg-dev zlib1g-dev
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxrender-dev
    libeigen3-dev nlohmann-json3-dev libflac-dev libvorbis-dev libogg-dev libfftw3-dev lv2-dev
)
# The hosts and tools the checks run that carry another name (or live elsewhere) in each
# release: JACK's example clients (jack_rec, jack_lsp, jack_connect) are part of jackd2 in
# Debian 12 and a package of their own in Debian 13.
case "$release" in
debian-trixie) release_test_packages=(jack-example-tools) ;;
*) release_test_packages=() ;;
esac
for option in "$@"; do
    case "$option" in
    --supported)
        [ "$known" = yes ]
        exit
        ;;
    --tests)
        packages+=(
            libgtest-dev libbenchmark-dev libebur128-dev
            fontconfig-config fonts-dejavu-core python3-numpy python3-soundfile lilv-utils liblilv-dev lintian
            xvfb xauth x11-utils x11-apps imagemagick xdotool
            jalv jackd2 libasound2-plugins sox ardour ffmpeg audacity lv2file "${release_test_packages[@]}"
        )
        ;;
    --tools)
        packages+=(python3-torch python3-cairo python3-numpy python3-scipy python3-soundfile)
        ;;
    *)
        echo "install-deps.sh: unknown option $option (--tests, --tools, --supported)" >&2
        exit 2
        ;;
    esac
done
[ "$known" = yes ] || echo "install-deps.sh: $release on $arch is not a system these names are known for" \
    "(Debian 12 or 13 on amd64); trying them anyway" >&2

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
# jackd2 asks whether to enable real-time scheduling; the non-interactive answer keeps it off.
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
