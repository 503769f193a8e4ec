#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Safe to run
# again: packages already present are skipped without touching apt.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libssl-dev openssl libjpeg62-turbo-dev libopenjp2-7-dev libopenjp2-tools
  liblcms2-dev libfreetype-dev libharfbuzz-dev nlohmann-json3-dev libpng-dev libexpat1-dev libxml2-dev
  qpdf python3 python3-pil icc-profiles-free
  fonts-dejavu-core fonts-liberation2
  poppler-data fonts-noto-cjk
  # Font-program tests: Type 1 fonts made with t1asm and fontforge, real
  # Type 1 and CFF fonts, and fontTools reading the written OpenType fonts.
  t1utils fontforge-nox fonts-urw-base35 python3-fonttools
  # Word fonts: installed families found through fontconfig, the metric-
  # compatible families that stand in for Word's core fonts.
  libfontconfig-dev fonts-crosextra-carlito fonts-crosextra-caladea
  # Right-to-left text painted in visual order is put back in reading order
  # with the bidirectional algorithm.
  libicu-dev
  # JBIG2 tests load the TIFF library at run time for its Group 4 encoder.
  libtiff6
  # Embedded attachments are read back with an independent compound-file reader.
  python3-olefile
  # The desktop application and setup programs: GTK 3 windows drawn with
  # cairo and pango, skins read with pugixml; their window tests run under
  # Xvfb (xvfb-run needs xauth), are clicked with xdotool and compared with
  # ImageMagick.
  libgtk-3-dev libcairo2-dev libpango1.0-dev libpugixml-dev
  xvfb xauth xdotool imagemagick
  # The PDF tools: qpdf's library reads, imports and saves pages; the tools
  # smoke test renders the outputs with pdftoppm.
  libqpdf-dev poppler-utils
  # The setup programs read their payload archive with minizip.
  libminizip-dev
  # Encrypted archives for the ZIP reader's tests come from Info-ZIP's zip.
  zip
  # The application's HTTPS clients run on libcurl; the update tests sign
  # their installers with osslsigncode.
  libcurl4-openssl-dev osslsigncode
  # The account page shows in WebKitGTK; its software GL is only a
  # recommended package, which this script would skip.
  libwebkit2gtk-4.1-dev libgl1-mesa-dri
)
# Extra packages for scripts outside CI (fuzzing, table generation, the
# corpus checks in LibreOffice, the fidelity scores and the raster comparison
# with pdftoppm).
if [ "${NXPDF_EXTRA_DEPS:-0}" = 1 ]; then
  packages+=(time clang libclang-rt-14-dev python-matplotlib-data
    libreoffice-writer poppler-utils python3-lxml python3-numpy python3-levenshtein)
  # The bilevel decoder fuzzing (clang 16), the CCITT fixture generator
  # (libtiff) and the fax comparison script.
  packages+=(clang-16 libclang-rt-16-dev libtiff-dev libtiff-tools)
  # Reading the WAV files made from PDF sounds (scripts/check-wav.sh).
  packages+=(sox)
  # The editing check of reflowed packages (scripts/reflow-edit-check.py).
  packages+=(python3-docx)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq >/dev/null
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
