#!/usr/bin/env bash
# brevane-render.exe under Wine against the Linux brevane-render of the same tree: the same bytes
# out for every setting of a table, at several rates, in every output format, from files and
# through pipes (binary standard input and output), and no file left behind by a failed render.
# Usage: check-render.sh LINUX_BUILD WINDOWS_BUILD
LINUX_BUILD=$(cd "$1" && pwd)
WINDOWS_BUILD=$(cd "$2" && pwd)
. "$(dirname "$0")/common.sh"
linux="$LINUX_BUILD/tools/brevane-render"
windows="$WINDOWS_BUILD/tools/brevane-render.exe"

# Programme-like stereo noise, a little correlated, 1.2 s; 16-bit, 24-bit and float inputs.
sox -n -r 48000 -b 24 -c 2 "$work/in48000.wav" synth 1.2 pinknoise pinknoise remix 1 1v0.5,2 gain -9
sox "$work/in48000.wav" -r 44100 -b 16 "$work/in44100.wav"
sox "$work/in48000.wav" -r 96000 -e floating-point -b 32 "$work/in96000.wav"
sox "$work/in48000.wav" "$work/in48000.flac"
sox "$work/in48000.wav" "$work/in48000.ogg"

settings=(
    "--width 10 --eq off"
    "--width 15 --width-eq 1"
    "--width -15"
    "--width 7.5 --width-eq HM --output-gain -4"
    "--width 15 --input-gain 9 --match-loudness on"
    "--width 12 --match-loudness realtime --block 64"
    "--preset Magically Wide"
    "--width 12 --bypass on"
)
same_file() { # input, output extension, settings...
    local in=$1 ext=$2
    shift 2
    rm -f "$work/l.$ext" "$work/w.$ext"
    "$linux" "$work/$in" "$work/l.$ext" "$@" > /dev/null
    wine "$windows" "$(winpath "$work/$in")" "$(winpath "$work/w.$ext")" "$@" > /dev/null
    cmp "$work/l.$ext" "$work/w.$ext"
}
for setting in "${settings[@]}"; do
    read -ra args <<< "$setting"
    [ "$setting" = "--preset Magically Wide" ] && args=(--preset "Magically Wide")
    for in in in44100.wav in48000.wav in96000.wav; do
        check "$in, ${setting}: the same WAV as on Linux" same_file "$in" wav "${args[@]}"
    done
done
for pair in "in48000.flac aiff" "in48000.ogg wav" "in48000.wav flac" "in44100.wav aiff"; do
    read -r in ext <<< "$pair"
    check "$in to .$ext, --width 11: the same file as on Linux" same_file "$in" "$ext" --width 11
done

same_pipe() { # input, type, settings...
    local in=$1 type=$2
    shift 2
    "$linux" - - --type "$type" "$@" < "$work/$in" > "$work/l.pipe"
    wine "$windows" - - --type "$type" "$@" < "$work/$in" > "$work/w.pipe"
    cmp "$work/l.pipe" "$work/w.pipe"
}
for type in wav aiff flac; do
    check "standard input to standard output as $type, --width 9: the same bytes as on Linux" \
        same_pipe in48000.wav "$type" --width 9
done
check "a FLAC through the pipes: the same bytes as on Linux" same_pipe in48000.flac wav --width -6

no_leftovers() {
    mkdir -p "$work/out"
    ! wine "$windows" "$(winpath "$work/in48000.wav")" "$(winpath "$work/out/x.wav")" --width 99 > /dev/null 2>&1 &&
        ! wine "$windows" "$(winpath "$work/missing.wav")" "$(winpath "$work/out/y.wav")" > /dev/null 2>&1 &&
        [ -z "$(ls -A "$work/out")" ]
}
check "a refused render fails and leaves no file behind" no_leftovers
finish
