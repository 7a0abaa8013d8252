#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (with --bench also the programs
# the benchmarks compare with). Safe to run again: when every package is already present the
# package manager is not touched.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build g++ ccache pkg-config
  clang libclang-rt-14-dev lld
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev libboost-dev libpixman-1-dev locales-all
  # libraries the engine links
  zlib1g-dev libzip-dev libjpeg-dev libpng-dev libexpat1-dev libcurl4-openssl-dev
  libsndfile1-dev libsamplerate0-dev libsoxr-dev libwavpack-dev libfftw3-dev libagg-dev
  libmpg123-dev libmp3lame-dev libvorbis-dev libespeak-ng-dev
  libfreetype-dev libfontconfig-dev
  libx11-dev libxext-dev libxrandr-dev libxfixes-dev libxcursor-dev libxi-dev
  librtmidi-dev
  # the time-stretching library's engine; aubio is the onset and tempo peer of the analysis
  librubberband-dev libaubio-dev
  # live audio: stream devices through RtAudio, the multi-channel role through JACK, and the
  # JACK server whose dummy driver the tests play into
  librtaudio-dev libasound2-dev libjack-jackd2-dev jackd2
  # fonts the program folder links to; the glyph fonts are built with fontTools
  fonts-liberation2 fonts-dejavu-core fonts-open-sans fonts-roboto-unhinted python3 python3-fonttools openssl
  # a face with the CJK characters the text falls back to when a font lacks them
  fonts-wqy-microhei
  # the FFT benchmark's peer
  libkissfft-dev
  # peer library the vector renderer and text are compared with in tests and benchmarks
  libcairo2-dev
  # tools the tests call to make foreign files
  sox imagemagick aubio-tools
  # numbers the audio editor's processing is checked against
  python3-numpy
  # archives made by other programs, and checks of ours (zipped projects)
  zip unzip
  # the memory meter is checked against free and ps
  procps
  # a foreign shared object without the plugin export (the plugin holder tests)
  ladspa-sdk
  # real plugins of both kinds the VST 2 wrapper is checked against (applyplugin is ladspa-sdk's)
  dpf-plugins-vst dpf-plugins-ladspa
  # the channel benchmark's peer voices (the benchmarks build against it)
  libfluidsynth-dev timgm6mb-soundfont
  lame mpg123 vorbis-tools wavpack ffmpeg espeak-ng
  # the chunks of rendered WAV files as libsndfile reads them
  sndfile-programs
  # the X server the X11 tests run against, and the tools they drive it with
  xvfb x11-apps xdotool xclip
  # the outside reader the window tests check that the windows' words can be read with
  tesseract-ocr
  # the user folders the folder chooser roots at, checked against the tool
  xdg-user-dirs
  libglib2.0-bin xdg-utils desktop-file-utils shared-mime-info
  # the job batches' benchmark peer (the benchmarks build against it)
  libtbb-dev
  # MIDI files, score typesetting, XML and library checks against outside programs
  python3-mido lilypond poppler-utils libxml2-utils binutils
  # MIDI captured over JACK by the MIDI output tests (python3-mido parses it)
  python3-rtmidi
  # the expression compiler's cross-check and benchmark peer
  libmuparser-dev
  # the memo layout benchmark's peer text layout (pangocairo)
  libpango1.0-dev
)

# Programs only the benchmarks run as peers, installed with --bench: the render benchmark's
# peer renders a project from its command line (and skips itself when it is absent).
if [ "${1:-}" = "--bench" ]; then
  PACKAGES+=(lmms)
  # the sample editor stretch benchmark's peer stretch program
  PACKAGES+=(rubberband-cli)
fi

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
