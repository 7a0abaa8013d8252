#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Safe to run again:
# when every package is already present the package manager is not touched.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build g++ ccache pkg-config
  clang libclang-rt-14-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev libboost-dev libpixman-1-dev locales-all
  # libraries the engine links
  zlib1g-dev libjpeg-dev libpng-dev libexpat1-dev libcurl4-openssl-dev
  libsndfile1-dev libsamplerate0-dev libsoxr-dev libwavpack-dev libfftw3-dev libagg-dev
  libmpg123-dev libmp3lame-dev libvorbis-dev libespeak-ng-dev
  libfreetype-dev libfontconfig-dev
  # the time-stretching library's engine; aubio is the onset and tempo peer of the analysis
  librubberband-dev libaubio-dev
  # fonts the program folder links to; the glyph fonts are built with fontTools
  fonts-liberation2 fonts-dejavu-core fonts-open-sans python3 python3-fonttools
  # the FFT benchmark's peer
  libkissfft-dev
  # peer library the vector renderer and text are compared with in tests and benchmarks
  libcairo2-dev
  # tools the tests call to make foreign files
  sox imagemagick aubio-tools
  # the render benchmark's peer (bench only): renders a project from its command line
  lmms
  # the channel benchmark's peer voices (bench only)
  libfluidsynth-dev timgm6mb-soundfont
  lame mpg123 vorbis-tools wavpack ffmpeg espeak-ng
  libglib2.0-bin xdg-utils desktop-file-utils shared-mime-info
  # MIDI files, score typesetting, XML and library checks against outside programs
  python3-mido lilypond poppler-utils libxml2-utils binutils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    echo "error: packages missing and not running as root: ${missing[*]}" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
