#!/usr/bin/env bash
# Installs the Debian packages a job needs (skips apt when all are already there). Without
# options: what building, rendering, packaging and installing need, nothing more. --tests adds the
# test command's libraries and the hosts and tools the tests run (lilv, jalv with JACK, Ardour,
# Audacity, lv2file, Xvfb, xdotool, ImageMagick, sox, ffmpeg, lintian); --tools adds the model and
# artwork tools' Python
# packages (PyTorch, SciPy, cairo). Options combine. Run as root, or with sudo available.
set -euo pipefail

packages=(
    build-essential cmake pkg-config ccache
    juce-modules-source libasound2-dev libjack-jackd2-dev libfreetype-dev libpng-dev libjpeg-dev zlib1g-dev
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxrender-dev
    libeigen3-dev nlohmann-json3-dev libflac-dev libvorbis-dev libogg-dev libfftw3-dev
)
for option in "$@"; do
    case "$option" in
    --tests)
        packages+=(
            libgtest-dev libbenchmark-dev libebur128-dev
            fontconfig-config fonts-dejavu-core python3-numpy python3-soundfile lilv-utils lv2-dev lintian
            xvfb xauth x11-utils x11-apps imagemagick xdotool
            jalv jackd2 jack-tools sox ardour ffmpeg audacity lv2file
        )
        ;;
    --tools)
        packages+=(python3-torch python3-cairo python3-numpy python3-scipy python3-soundfile)
        ;;
    *)
        echo "install-deps.sh: unknown option $option (--tests, --tools)" >&2
        exit 2
        ;;
    esac
done

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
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
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
