// TResampler reads a sample at a fractional position and a free speed and renders 32-bit float
// frames through an interpolation kernel: linear (1 point), 6-point 5th-order Hermite (3
// points) or a windowed sinc of 2N taps (N = 4..512) whose cutoff follows the speed. It
// handles the sample's readable range, a loop (kernel windows wrap on both sides of the loop
// point), file-mapped samples, and mono sources rendered as stereo.
//
// One user and one thread at a time (each voice owns one). Reads allocate nothing, take no
// lock and do no I/O (a mapped source maps its frames through the sample's view). The
// set-up calls take the buffers of the widest kernel a speed can ask for, so that SetSpeed
// allocates nothing.
#pragma once

#include <cstdint>

#include "audio/WAVMappedView.h"

namespace kw {

class TWAVSample;
class TResampler;

// Renders `count` frames for the prepared fractions and source addresses.
using TResampleKernel = void (*)(const TResampler& r, float* out, int32_t count);
// Renders `count` frames inside the fast zone straight from a position and a speed in 32.32
// fixed point (frames of SourceData), without per-frame arrays.
using TResampleBlockKernel = void (*)(const TResampler& r, float* out, int32_t count, int64_t position, int64_t step);

class TResampler {
 public:
  TResampler();
  ~TResampler();
  TResampler(const TResampler&) = delete;
  TResampler& operator=(const TResampler&) = delete;

  // Attaches a sample (not owned) and resets the position to the first readable frame and
  // the loop count. Negative frame arguments mean "default": the whole sample, the sample's
  // own loop (the whole readable range when it has none). Last frames are inclusive.
  void SetSample(TWAVSample* sample, bool loop, int32_t firstFrame = -1, int32_t lastFrame = -1,
                 int32_t loopFirst = -1, int32_t loopLast = -1);
  // Moves the loop (last inclusive); with alsoRange the readable range becomes the loop.
  void SetLoop(int32_t loopFirst, int32_t loopLast, bool alsoRange);
  void SetFormat(uint8_t channels, uint8_t sampleType);
  // 0, 1 or 2: linear; 3: Hermite; larger: windowed sinc of min(size, 512) points.
  void SetPoints(int32_t size);
  void SetKernelSize(int32_t points);
  // Takes the buffers of the widest kernel (kMaxPoints) now, so that no later size, quality
  // or speed allocates: for users made ahead of the thread that reads (pooled voices).
  void ReserveWidestKernel() { ReserveBuffers(kMaxPoints); }
  // Source frames advanced per output frame (above 0). A sinc kernel lowers its cutoff to
  // pi / speed above speed 1 (with AntiAlias) and widens with the speed.
  void SetSpeed(double value);
  // Speed ratio x 2^(cents / 1200).
  void SetSpeedShifted(double cents, double ratio);
  void Skip(double frames);

  // Renders count frames from Position onward into dest (floats interleaved by Channels, or
  // stereo with stereoOut: room for 2 x count floats). Returns the frames rendered; a
  // non-looping source stops at its end, or with RenderPastEnd renders on (repeating the last
  // frame) and returns the index of the first frame at or past the end.
  int32_t Read(float* dest, int32_t count, bool stereoOut);
  // Read for a source that may be file-mapped: maps the frames the read needs first. 0 and
  // dest untouched when they cannot be mapped.
  int32_t ReadMapped(float* dest, int32_t count, bool stereoOut);
  // Renders count frames at the given absolute positions (no loop or end handling); Position
  // becomes the last of them. Returns count.
  int32_t ReadAt(const double* positions, float* dest, int32_t count, bool stereoOut);

  // Read position and speed, in source frames.
  double Position = 0;
  double Speed = 0;
  const uint8_t* SourceData = nullptr;  // frame 0 of the source
  int32_t FrameShift = 0;               // log2 of the source frame size in bytes
  int32_t StartFrame = 0;               // first readable frame
  int32_t EndFrame = 0;                 // one past the last readable frame
  int32_t LoopStart = 0;
  int32_t LoopEnd = 0;                  // one past the loop's last frame; EndFrame without a loop
  int32_t LoopCount = 0;                // wraps since the source was attached
  bool Looping = false;
  bool WholeFrameStep = false;          // speed exactly 1 at a whole position: blocks are copied
  bool RenderPastEnd = false;
  TWAVSample* Sample = nullptr;         // not owned
  TWAVMappedView MappedView;            // own view over a file-mapped source
  uint8_t Channels = 0;
  uint8_t SampleType = 0;               // 0 16-bit integer, 1 32-bit float
  // Integer positions SafeFirst <= p < SafeEnd read their kernel window straight from the
  // source; FastFirst/FastEnd bound the block path.
  int32_t SafeFirst = 0, SafeEnd = 0, FastFirst = 0, FastEnd = 0;
  bool AntiAlias = true;
  int32_t Points = 0;      // kernel half-width N: window frames p - (N - 1) .. p + N
  int32_t BasePoints = 0;  // the size last set through SetPoints; SetSpeed never goes below it
  TResampleKernel Kernel = nullptr;
  TResampleBlockKernel BlockKernel = nullptr;  // null: the block path fills the arrays for Kernel
  double WindowStep = 0;   // pi / N
  double Cutoff = 0;       // sinc cutoff in radians per source frame

  // Frames rendered per kernel call at most; the work arrays hold one such chunk.
  static constexpr int32_t kChunk = 128;
  static constexpr int32_t kMaxPoints = 512;

  // ---- Kernel working state (read by the kernels).
  double Fractions[kChunk];            // per output frame: the fraction of its position
  const uint8_t* Sources[kChunk];      // per output frame: its integer frame, or EdgeCentre
  uint8_t* EdgeBuffer = nullptr;       // the kernel window around one position (2N frames)
  uint8_t* EdgeCentre = nullptr;       // window frame 0 in EdgeBuffer
  int32_t EdgeCapacity = 0;            // bytes
  // Sinc tables over the 2N taps j (tap distance k = j - (N - 1)): cos and sin of Cutoff x k
  // and of WindowStep x k, and N - 1 - j. Rounded up to SincPhaseStride entries, 64-byte aligned.
  float* SincTables = nullptr;
  int32_t SincTableCapacity = 0;  // entries per table
  int32_t SincTableStride = 0;    // entries per table in use
  // The shared full-band polyphase table of this size (see SincPhaseTable) while the cutoff is
  // pi, else null. Without either table (a size widened past the tables made) the vector
  // kernels evaluate the sinc directly.
  const float* SincPhases = nullptr;
  // Below a cutoff of pi: the same size's table of window terms, window / (2 pi x) per tap
  // distance x (the central taps excluded), or null.
  const float* SincWindowPhases = nullptr;

 private:
  void UpdateBounds();
  // Grows the edge window and the sinc tables to hold a kernel of `points`.
  void ReserveBuffers(int32_t points);
  void UpdateSincTables();
  // The fast zone's blocks step their positions inside the kernel (no arrays).
  bool UsesBlockKernel() const { return BlockKernel && (Points < 4 || SincPhases || SincWindowPhases); }
  double CutoffFor(double speed) const;
  void FillEdgeWindow(int64_t p);
  // Splits the chunk's positions and renders it (positions inside the fast zone).
  void RenderBlock(float* out, int32_t count);
  int32_t ReadFrames(float* dest, int32_t count, bool stereoOut);
};

// The kernel for a size, format and processor feature set (bits of CPUFeatures).
TResampleKernel ResampleKernelFor(int32_t points, uint8_t channels, uint8_t sampleType, uint32_t features);
// The block form of the same kernel; null where the kernel has none.
TResampleBlockKernel ResampleBlockKernelFor(int32_t points, uint8_t channels, uint8_t sampleType, uint32_t features);
// Fills the kernel table for a processor feature set: the resamplers set up afterwards use it.
// Without SSE2 the kernels evaluate every weight directly, in the plain form.
void SelectResampleKernels(uint32_t features);
// Load-time set-up of the unit: SelectResampleKernels (CPUFeatures).
void InitDSP_Resample();

// Polyphase tables. A row per phase f = i / P (i = 0 .. P; P = kResamplePhases for Hermite,
// kSincPhases for the windowed sinc) holds the kernel's tap weights at that fraction; a
// kernel interpolates linearly between the two rows around its fraction, so no division and
// (at full band) no trigonometry runs per tap.
constexpr int32_t kResamplePhaseBits = 9;  // Hermite
constexpr int32_t kResamplePhases = 1 << kResamplePhaseBits;
constexpr int32_t kSincPhaseBits = 11;     // windowed sinc: finer, for its lower noise floor
constexpr int32_t kSincPhases = 1 << kSincPhaseBits;
// Largest error of that interpolation against the exact weights, summed over a window's taps
// (for a source of full scale 1): Hermite, and the full-band windowed sinc up to 512 points.
constexpr double kHermiteTableError = 6e-6;
constexpr double kSincTableError = 3e-6;
// The full-band (cutoff pi) windowed-sinc table of `points` taps a side, rows of
// SincPhaseStride(points) floats holding the halved weights, followed by as many rows of the
// halved window terms window / (pi x) for the lower cutoffs; made on first request (set-up
// time: it allocates and locks), shared and never freed. With build false a missing table
// answers null.
const float* SincPhaseTable(int32_t points, bool build);
// The 2N taps rounded up to whole cache lines (16 floats, the padding 0), so that rows start
// 64-byte aligned and a vector kernel's step of sixteen taps reads one line per row.
inline int32_t SincPhaseStride(int32_t points) { return (2 * points + 15) & ~15; }

}  // namespace kw
