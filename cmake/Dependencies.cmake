# Outside libraries the engine links, all from Debian packages (scripts/install-deps.sh).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

add_library(kw_deps INTERFACE)
target_link_libraries(kw_deps INTERFACE Threads::Threads ${CMAKE_DL_LIBS})

# Each entry: the pkg-config module. Add a line when code starts using a library.
set(KW_PKG_MODULES
  sndfile  # compressed WAV data (platform/AudioCodecs); tests and benchmarks compare with it
  zlib
  libmpg123  # MPEG audio inside WAV files and MP3 files (platform/AudioCodecs)
  libpng
  libjpeg
  rtmidi   # MIDI ports (platform/MidiPortsRt)
  alsa     # the ALSA sequencer's port announcements
  jack     # JACK's port registration notices
  libcurl  # HTTP in platform/HttpClient
  libzip   # zipped projects (platform/ZipArchive)
  expat    # the XML scanner in platform/XmlScanner
  x11       # the X11 backend of the window layer (platform/X11*): Xlib,
  xext      # MIT-SHM and XShape,
  xrandr    # monitors and refresh rates,
  xfixes    # hiding the cursor,
  xcursor   # cursor images,
  xi        # pens (XInput2)
  rtaudio  # stream devices (platform/AudioStreamRt)
  alsa     # its error output kept quiet while probing
  jack     # the multi-channel driver (platform/JackDriver)
)
foreach(mod ${KW_PKG_MODULES})
  string(MAKE_C_IDENTIFIER ${mod} _id)
  pkg_check_modules(KWPKG_${_id} REQUIRED IMPORTED_TARGET ${mod})
  target_link_libraries(kw_deps INTERFACE PkgConfig::KWPKG_${_id})
endforeach()

# The glyph cache (platform/shared/VorirArevUdaru) renders with FreeType and finds faces by
# name through fontconfig; only that shared object links FreeType. The platform layer asks
# fontconfig for the installed families (the screen's font list).
pkg_check_modules(KWFONT_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(KWFONT_FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
target_link_libraries(kw_deps INTERFACE PkgConfig::KWFONT_FONTCONFIG)
# FFTW (single and double precision): linked by the DSP library dsp_ipp.so only.
pkg_check_modules(KW_FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
pkg_check_modules(KW_FFTW3 REQUIRED IMPORTED_TARGET fftw3)
# Anti-Grain Geometry (its position-independent static library): only the vector renderer
# inside dsp_ipp.so links it.
pkg_check_modules(KWPKG_agg REQUIRED IMPORTED_TARGET libagg)
# The codec libraries of the program folder (platform/shared/LAMEEnc, oggio, WavpackDLL,
# Speaker): each links only its own.
pkg_check_modules(KW_LAME REQUIRED IMPORTED_TARGET lame)
pkg_check_modules(KW_VORBIS REQUIRED IMPORTED_TARGET vorbisfile vorbisenc)
pkg_check_modules(KW_WAVPACK REQUIRED IMPORTED_TARGET wavpack)
pkg_check_modules(KW_ESPEAK REQUIRED IMPORTED_TARGET espeak-ng)
# Rubber Band: only the time-stretching library Elastique.so links it (and the stretch
# benchmark, as the peer of that library).
pkg_check_modules(KW_RUBBERBAND REQUIRED IMPORTED_TARGET rubberband)
# aubio: only Elastique.so links it, for its tempo tracker and pitch analyser.
pkg_check_modules(KW_AUBIO REQUIRED IMPORTED_TARGET aubio)
