#!/usr/bin/env bash
# Synthesises the built-in sounds into assets/sounds/ with sox: four message tones
# (Pop, Chime, Drop, Bell), three ringtones (Classic, Melody, Soft) and the ringback.
# Ringtones and ringback begin and end in silence, so they loop without a click.
# 16 kHz mono 16-bit keeps the files small; the output is repeatable (no dither).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=$here/assets/sounds
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fmt=(-R -D -r 16000 -c 1 -b 16)
tone() { # tone <file> <seconds> <synth args...>
  local file=$1 len=$2
  shift 2
  sox "${fmt[@]}" -n "$file" synth "$len" "$@"
}
silence() { sox "${fmt[@]}" -n "$1" trim 0 "$2"; }

# Message tones.
tone "$tmp/pop.wav" 0.12 sine 380-920 fade q 0.004 0.12 0.07 vol 0.7
silence "$tmp/tail.wav" 0.05
sox "$tmp/pop.wav" "$tmp/tail.wav" "$out/msg_1.wav"

tone "$tmp/c1.wav" 0.75 sine 880 fade l 0.005 0.75 0.7 vol 0.45
tone "$tmp/c2.wav" 0.75 sine 1318.5 fade l 0.005 0.75 0.7 vol 0.3
silence "$tmp/gap.wav" 0.09
sox "$tmp/gap.wav" "$tmp/c2.wav" "$tmp/c2d.wav"
sox -m -v 1 "$tmp/c1.wav" -v 1 "$tmp/c2d.wav" "$out/msg_2.wav"

tone "$tmp/drop.wav" 0.22 sine 1250-320 fade q 0.003 0.22 0.12 vol 0.7
sox "$tmp/drop.wav" "$tmp/tail.wav" "$out/msg_3.wav"

tone "$tmp/b1.wav" 1.1 sine 660 fade l 0.003 1.1 1.05 vol 0.5
tone "$tmp/b2.wav" 1.1 sine 1650 fade l 0.003 1.1 0.6 vol 0.18
tone "$tmp/b3.wav" 1.1 sine 2640 fade l 0.003 1.1 0.3 vol 0.08
sox -m -v 1 "$tmp/b1.wav" -v 1 "$tmp/b2.wav" -v 1 "$tmp/b3.wav" "$out/msg_4.wav"

# Ringtones, each one cycle of its loop.
# Classic: a double ring of two mixed tones with a 20 Hz warble, then a pause (3 s).
tone "$tmp/r1x.wav" 0.4 sine 440 vol 0.3
tone "$tmp/r1y.wav" 0.4 sine 480 vol 0.3
sox -m -v 1 "$tmp/r1x.wav" -v 1 "$tmp/r1y.wav" "$tmp/r1a.wav" tremolo 20 60 fade q 0.01 0.4 0.01
silence "$tmp/s02.wav" 0.2
silence "$tmp/s20.wav" 2.0
silence "$tmp/s005.wav" 0.05
sox "$tmp/s005.wav" "$tmp/r1a.wav" "$tmp/s02.wav" "$tmp/r1a.wav" "$tmp/s20.wav" "$out/ring_1.wav"

# Melody: a rising arpeggio and a pause (2.4 s).
parts=("$tmp/s005.wav")
i=0
for f in 523.25 659.25 783.99 1046.5 783.99 1046.5; do
  tone "$tmp/m$i.wav" 0.17 triangle "$f" fade q 0.01 0.17 0.06 vol 0.45
  parts+=("$tmp/m$i.wav")
  i=$((i + 1))
done
silence "$tmp/s12.wav" 1.3
parts+=("$tmp/s12.wav")
sox "${parts[@]}" "$out/ring_2.wav"

# Soft: a slow swell of a sixth, then a pause (2.6 s).
tone "$tmp/so1.wav" 1.2 sine 523.25 fade h 0.45 1.2 0.6 vol 0.35
tone "$tmp/so2.wav" 1.2 sine 880 fade h 0.45 1.2 0.6 vol 0.22
sox -m -v 1 "$tmp/so1.wav" -v 1 "$tmp/so2.wav" "$tmp/soft.wav"
silence "$tmp/s14.wav" 1.4
sox "$tmp/soft.wav" "$tmp/s14.wav" "$out/ring_3.wav"

# Ringback: one second of 425 Hz, four seconds of silence (5 s).
tone "$tmp/rb.wav" 1.0 sine 425 fade q 0.01 1.0 0.01 vol 0.35
silence "$tmp/s40.wav" 4.0
sox "$tmp/rb.wav" "$tmp/s40.wav" "$out/ringback.wav"

for f in "$out"/*.wav; do
  printf '%s %s s\n' "$(basename "$f")" "$(soxi -D "$f")"
done
