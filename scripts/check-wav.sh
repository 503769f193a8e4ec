#!/usr/bin/env bash
# Reads the WAV files the engine makes from PDF sound samples with sox and
# reports whether sox agrees: channel count, rate, sample encoding and
# count (sox --i), sample count, length and peak amplitudes (sox stat), and
# the samples themselves, converted back by sox into the PDF's own encoding
# and byte order and compared byte for byte with the input.
#
#   scripts/check-wav.sh [build dir]
#
# Needs sox and python3, and tools/nxpdf-write-wav built in the build dir
# (default build/asan). Not part of CI. Exit 0 when every file agrees.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/asan}"
tool="$build/tools/nxpdf-write-wav"
[ -x "$tool" ] || { echo "build $tool first (cmake --build $build --target nxpdf-write-wav)" >&2; exit 2; }
command -v sox >/dev/null || { echo "install sox (NXPDF_EXTRA_DEPS=1 scripts/install-deps.sh)" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# name rate channels bits encoding frames
cases=(
  "raw8-mono-odd 8000 1 8 Raw 3"
  "signed8-mono 11025 1 8 Signed 2205"
  "raw8-stereo 8000 2 8 Raw 801"
  "signed16-stereo 22050 2 16 Signed 2205"
  "raw16-mono 44100 1 16 Raw 4411"
  "mulaw-mono 8000 1 8 muLaw 999"
  "alaw-stereo 16000 2 8 ALaw 1600"
)

for entry in "${cases[@]}"; do
  read -r name rate channels bits encoding frames <<<"$entry"
  raw="$work/$name.raw"
  wav="$work/$name.wav"
  # A two-tone signal in the PDF's encoding; prints the expected peaks
  # (sox's scale: sample / 2^(bits-1)) for the PCM encodings.
  peaks="$(python3 - "$raw" "$channels" "$bits" "$encoding" "$frames" <<'PY'
import math, struct, sys
path, channels, bits, encoding, frames = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], int(sys.argv[5])
values = []  # signed sample values at the sample depth
out = bytearray()
for i in range(frames):
    for c in range(channels):
        x = 0.9 * math.sin(2 * math.pi * (i * (c + 1)) / 37.0) + 0.05 * math.sin(i / 3.0)
        if encoding in ('muLaw', 'ALaw'):
            # any code but mu-law's negative zero (0x7F), which reads back as 0xFF
            code = (i * 7 + c * 13) % 256
            if encoding == 'muLaw' and code == 0x7F:
                code = 0x7E
            out.append(code)
            continue
        full = 1 << (bits - 1)
        v = max(-full, min(full - 1, int(round(x * full))))
        values.append(v)
        if bits == 8:
            out.append((v + 128) & 0xFF if encoding == 'Raw' else v & 0xFF)
        else:
            out += struct.pack('>H', (v + 32768) & 0xFFFF) if encoding == 'Raw' else struct.pack('>h', v)
open(path, 'wb').write(out)
if values:
    full = float(1 << (bits - 1))
    print('%.6f %.6f' % (max(values) / full, min(values) / full))
PY
)"
  if ! "$tool" "$rate" "$channels" "$bits" "$encoding" "$raw" "$wav" >"$work/tool.txt"; then
    echo "$name: the engine refused the sound: $(cat "$work/tool.txt")"
    failures=$((failures + 1))
    continue
  fi
  case "$encoding" in
    # WAV PCM is unsigned at 8 bits and signed at 16, whatever the PDF had.
    Raw) e=unsigned-integer; want_enc="Signed Integer PCM"; [ "$bits" = 8 ] && want_enc="Unsigned Integer PCM" ;;
    Signed) e=signed-integer; want_enc="Signed Integer PCM"; [ "$bits" = 8 ] && want_enc="Unsigned Integer PCM" ;;
    muLaw) e=mu-law; want_enc="u-law" ;;
    ALaw) e=a-law; want_enc="A-law" ;;
  esac
  problems=()
  got_channels="$(sox --i -c "$wav")"
  got_rate="$(sox --i -r "$wav")"
  got_samples="$(sox --i -s "$wav")"
  got_enc="$(sox --i -e "$wav")"
  got_bits="$(sox --i -b "$wav")"
  [ "$got_channels" = "$channels" ] || problems+=("channels $got_channels, want $channels")
  [ "$got_rate" = "$rate" ] || problems+=("rate $got_rate, want $rate")
  [ "$got_samples" = "$frames" ] || problems+=("frames $got_samples, want $frames")
  [ "$got_enc" = "$want_enc" ] || problems+=("encoding '$got_enc', want '$want_enc'")
  [ "$got_bits" = "$bits" ] || problems+=("bits $got_bits, want $bits")
  stat="$(sox "$wav" -n stat 2>&1)"
  read_count="$(awk -F: '/^Samples read/ {gsub(/ /, "", $2); print $2}' <<<"$stat")"
  [ "$read_count" = "$((frames * channels))" ] || problems+=("stat samples $read_count, want $((frames * channels))")
  length="$(awk -F: '/^Length \(seconds\)/ {gsub(/ /, "", $2); print $2}' <<<"$stat")"
  want_length="$(python3 -c "print('%.6f' % ($frames / $rate))")"
  [ "$length" = "$want_length" ] || problems+=("length $length s, want $want_length s")
  if [ -n "$peaks" ]; then
    read -r want_max want_min <<<"$peaks"
    got_max="$(awk -F: '/^Maximum amplitude/ {gsub(/ /, "", $2); print $2}' <<<"$stat")"
    got_min="$(awk -F: '/^Minimum amplitude/ {gsub(/ /, "", $2); print $2}' <<<"$stat")"
    # sox prints six decimals; allow for its rounding of the last one.
    near() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; exit !(d < 2e-6 && d > -2e-6) }'; }
    near "$got_max" "$want_max" || problems+=("maximum $got_max, want $want_max")
    near "$got_min" "$want_min" || problems+=("minimum $got_min, want $want_min")
  fi
  # Back into the PDF's encoding and byte order, without dither.
  sox -D "$wav" -t raw -e "$e" -b "$bits" -B "$work/back.raw"
  cmp -s "$raw" "$work/back.raw" || problems+=("samples differ after sox converts them back")
  if [ ${#problems[@]} -eq 0 ]; then
    echo "$name: sox agrees ($got_channels ch, $got_rate Hz, $got_bits-bit $got_enc, $got_samples frames, $(stat -c %s "$wav") bytes)"
  else
    echo "$name: DISAGREES: $(IFS=';'; echo "${problems[*]}")"
    failures=$((failures + 1))
  fi
done

if [ "$failures" -eq 0 ]; then
  echo "all ${#cases[@]} WAV files agree with sox"
else
  echo "$failures of ${#cases[@]} WAV files disagree with sox"
  exit 1
fi
