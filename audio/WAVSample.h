// The program's in-memory audio sample: interleaved frames of one or two channels with their
// rate, loop, regions and markers, instrument and tempo data, texts, and optionally frames
// that stay in their WAV file behind a read-only mapping and are read through views.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "audio/WAVMappedView.h"
#include "audio/WAVMipMap.h"
#include "audio/WAVRegion.h"
#include "audio/WaveFormat.h"

namespace kw {

struct TFileMapping;
class TStream;
class TWAVStreaming;

// Sample types.
enum : uint8_t {
  kSampleInt16 = 0,
  kSampleFloat32 = 1,
  kSampleFloat64 = 2,
};

extern const char* const SampleTypeNames[3];  // "16Bit int", "32Bit float", "64Bit float"
extern const char* const ChannelNames[3];     // index by channel count: "", "mono", "stereo"

// `Flags` bits.
enum : uint8_t {
  kSampleDirectFormat = 0x01,  // the file's data was in a format kept unchanged
  kSampleCueRead = 0x02,
  kSampleStrcRead = 0x04,
  kSampleDataCut = 0x08,  // the file's audio ended before its header said: a damaged file, read in part
};

// Parts chosen by `CopyFrom`.
enum : uint32_t {
  kCopyFileNames = 0x01,
  kCopyTexts = 0x02,
  kCopyRate = 0x04,
  kCopyLoop = 0x08,
  kCopyRegions = 0x10,
  kCopyTempo = 0x20,
  kCopyInstrument = 0x40,
  kCopyLoadOptions = 0x80,
  kCopyFlags = 0x100,
  kCopyFrames = 0x200,
  kCopyTakeFrames = 0x400,  // only when kCopyFrames is not set
  kCopyPlayMode = 0x800,
  kCopyEverything = 0x3FF,
  kCopyAllButFrames = 0x1FF,
};

// `CheckRegions` mask bit 0 checks the loop; any other bit checks the regions.
constexpr uint32_t kCheckAllRegions = 0xFFFFFFFF;

constexpr int32_t kMaxSampleBytes = 0x7FFEFFFF;  // the frames stay below 2 GiB
constexpr int32_t kMappedBlockFrames = 65536;     // whole-sample work on mapped data goes in blocks

// Bytes per sample and its log2, by type.
int BytesPerSampleOf(uint8_t type);
int SampleShiftOf(uint8_t type);

// Converts frames between types and channel counts. The destination is allocated
// (std::malloc) when nullptr. With normalize, float data peaking above 1.0 is scaled down
// before it becomes 16-bit. Returns the destination.
void* ConvertFrames(const void* source, void* destination, int32_t frames, bool normalize,
                    uint8_t destType, uint8_t sourceType, int destChannels, int sourceChannels);

// Load-time set-up of the module: reads the mapping granularity.
void WAVInitialize();

// Frames first..last of a sample as one float each into destination (last - first + 1
// values): a stereo frame averaged, 16-bit values over 32768. Frames outside the sample and
// frames that cannot be read give 0; a file-mapped sample is read through the view.
void ReadFramesMono(TWAVSample& sample, TWAVMappedView& view, float* destination, int32_t first, int32_t last);

using TConvertedBlockProc = void (*)(void* context, uint8_t* frames, int32_t first, int32_t count);

class TWAVSample {
 public:
  TWAVSample();
  TWAVSample(uint8_t channels, uint8_t type, int32_t frames, bool zeroFill);
  // A copy of the source, with its frames or only everything else (then with its format).
  TWAVSample(TWAVSample& source, bool withData);
  TWAVSample(const TWAVSample&) = delete;
  TWAVSample& operator=(const TWAVSample&) = delete;
  virtual ~TWAVSample();

  uint8_t Channels = 2;
  uint8_t SampleType = kSampleInt16;
  int32_t FrameShift = 2;            // log2 of the frame size in bytes
  double SampleRate = 44100;
  double NominalRate = 44100;        // the rate last given to SetSampleRate
  uint8_t* Data = nullptr;           // frames in memory (std::malloc, owned), or nullptr
  int32_t Length = 0;                // frames
  int32_t TrimmedLength = 0;         // frames up to the last one that is not silent
  int32_t AuxLength = 0;             // kept for the owning channel
  std::string FileName;
  std::string FileName2;
  uint8_t Flags = 0;
  bool ResampleToMixRate = false;
  TFileMapping* MappingHandle = nullptr;  // set while the frames stay in their file
  int64_t DataOffset = 0;                 // file offset of frame 0 of a mapped sample
  TWAVMappedView View;                    // the sample's own cached view (GUI thread)
  TWAVStreaming* Streaming = nullptr;     // present while a mapped sample streams
  bool StreamFromDisk = false;            // keep long direct-format files mapped
  bool LoadRegions = true;
  bool LoadSlices = false;
  std::string Title;
  std::string Comment;
  TWAVRegions Regions;                    // sorted by start
  TWAVRegion Loop;                        // a loop exists while Loop.RegionStart >= 0
  uint8_t LoopType = 0;                   // 0 forward, 1 ping-pong
  bool LoopOn = true;
  bool LockRegions = true;                // regions keep their frames when frames move
  double FineTune = 0;                    // cents
  int32_t RootNote = 60;
  int32_t KeyLow = 0, KeyHigh = 127;
  int32_t VelLow = 0, VelHigh = 127;
  double Tempo = 0;                       // BPM; 0 none; -b: b beats waiting for the length
  bool TempoAuto = false;
  bool TempoSync = false;
  TWAVMipMaps MipMaps;
  float PositionScale = 1.0f;             // positions scaled by resampling since the clear

  // Virtual operations.
  // The wave format header describing the frames; valid until the next call on this sample.
  virtual const TWaveFormatEx* GetWaveFormat();
  // Writes frames first..last to the stream; write errors throw EStreamError.
  virtual void WriteData(TStream& stream, int32_t first, int32_t last);
  // Owners call it after they changed the sample.
  virtual void Changed();

  // Construction and reset.
  void Clear(bool withOptions);

  // Format and storage.
  void SetFormatInfo(uint8_t channels, uint8_t type);
  bool SetLength(int32_t frames, bool zeroFill);
  void AttachData(void* buffer, int32_t frames);  // takes a std::malloc buffer
  void DetachData();
  void FreeData(bool zeroLengths);
  int64_t GetDataSize() const { return static_cast<int64_t>(Length) << FrameShift; }
  int32_t GetFrameSize() const { return 1 << FrameShift; }
  int GetBytesPerSample() const { return BytesPerSampleOf(SampleType); }
  bool IsEmpty() const { return Length < 1; }
  bool IsInMemory() const { return MappingHandle == nullptr; }
  int32_t MaxFrames() const { return kMaxSampleBytes >> FrameShift; }
  // Converts the frames to the channel count and type. `each`, when given, is handed every
  // converted block while it is still in the cache: `count` frames from frame `first`, at
  // `frames`, in the new format (not called when the format is already the one asked for).
  void ConvertFormat(uint8_t channels, uint8_t type, bool normalize, bool onlyUpwards,
                     TConvertedBlockProc each = nullptr, void* context = nullptr);
  void ConvertToSupportedFormat(bool normalize);
  void MatchFormat(TWAVSample& other, uint32_t mask);

  // Frame access.
  uint8_t* GetFramePtr(int32_t frame) const { return Data + (static_cast<int64_t>(frame) << FrameShift); }
  float GetValue(int32_t frame, int channel) const;
  void SetValue(int32_t frame, int channel, float value);
  float GetMappedValue(TWAVMappedView& view, int32_t frame, int channel);
  float GetFramePeak(int32_t frame) const;
  bool IsDualMono();
  // The frames first..last; a zero-padded copy (std::malloc, caller frees) when the range
  // reaches outside the sample.
  void* GetFramesPadded(int32_t first, int32_t last, bool& copied);
  void InterleaveFrom(void* const* channelBuffers, int32_t first, int32_t last);
  void DeinterleaveTo(void* const* channelBuffers, int32_t first, int32_t last);
  void* GetFramesAs(void* buffer, int32_t first, int32_t last, uint8_t type, int channels);
  void* GetMappedFramesAs(TWAVMappedView& view, void* buffer, int32_t first, int32_t last,
                          uint8_t type, int channels);
  int32_t ClampFrame(int32_t frame) const;
  void ClampRange(int32_t& first, int32_t& last) const;
  // Cuts the range to the frames inside the sample; false when none are.
  bool ClipRange(int32_t& first, int32_t& last) const;
  bool IsValidFrame(int32_t frame) const { return frame >= 0 && frame < Length; }
  void Silence(int32_t first, int32_t last);

  // File mapping.
  bool LoadMappedData();
  void CloseMapping();
  void StartStreaming();
  void StopStreaming();

  // Invalidation: drops the peak levels (unless kept) and releases the cached view.
  void InvalidateCache(bool keepPeaks = false);

  // Rates and time.
  void SetSampleRate(int quality, double rate);
  void MatchMixRate(double mixRate);
  double MsToSamples(double ms) const { return ms * SampleRate * 0.001; }
  double SamplesToMs(double frames) const { return frames * 1000 / SampleRate; }
  double MsToScaledSamples(double ms) const { return ms * NominalRate * PositionScale * 0.001; }
  double ScaledSamplesToMs(double frames) const { return frames * 1000 / (NominalRate * PositionScale); }
  double GetRootPeriod() const;
  // Resamples the frames by the ratio (above 1 lengthens) with the quality (1..10) and moves
  // the regions; the frames become 32-bit float. False when the frames could not be made.
  bool Resample(int quality, double ratio);

  // Tempo and beats.
  double BeatsToSamples(double tempo, double beats) const;
  double SamplesToBeats(double tempo, double frames) const;
  void SolveBeatsOrTempo(double& beats, double& tempo, double frames) const;
  void SetBeats(double beats);
  void ResolveTempo();

  // Texts.
  std::string GetTitle() const;
  void GetInfoText(std::string& text, int mode) const;

  // Copying.
  void CopyFrom(TWAVSample& source, uint32_t mask);

  // Measurement.
  float GetPeak(int32_t first, int32_t last);
  float GetRMS(int32_t first, int32_t last);
  void UpdateTrimmedLength();

  // Regions, loop and markers (index -1 is the loop).
  void SetLoop(int32_t start, int32_t end);
  TWAVRegion* GetRegion(int index);
  bool IsRegionIndex(int index) const;
  int AddRegion(const std::string& name, int32_t start, int32_t end);
  void DeleteRegion(int index);
  void ClearRegions(uint8_t typeSet);
  void ClearRegionsInRange(int32_t first, int32_t last, uint8_t typeSet);
  int SortRegions(int trackedIndex = -1);
  void CheckRegions(bool fillMarkerEnds, bool dropDuplicates, uint32_t mask);
  std::string GetRegionName(int index) const;
  int32_t GetRegionEnd(int index) const;
  int FindRegion(int32_t start, int32_t end, uint8_t typeSet, std::string* name = nullptr) const;
  int FindRegionAt(int32_t frame, uint8_t typeSet) const;
  bool IsDuplicateRegion(int index) const;
  bool HasSlices() const { return Regions.size() > 3; }
  int FindFirstDownbeat() const;
  bool GetFirstDownbeat(int32_t& start) const;
  void SetDownbeat(int32_t frame);
  int GetSliceBaseNote() const;
  int GetRegionNote(int index) const;
  void ScalePositions(double factor);

  // Edits (inclusive frame ranges). Each brings mapped frames into memory first and drops the
  // peak levels and the cached view afterwards; ranges are clamped into the sample.
  // count >= 0 inserts count frames before position; a negative count deletes -count frames
  // from position. Regions move with the frames unless LockRegions is set.
  void InsertFrames(int32_t position, int32_t count, bool zeroFill);
  void DeleteFrames(int32_t first, int32_t last, bool toClipboard);
  void Crop(int32_t first, int32_t last);
  void InsertSilence(int32_t first, int32_t last);
  // Deletes the frames at the ends of the range whose peak is at most threshold (one frame
  // always stays); first and last come back as the kept range. Returns the frames deleted
  // at the start.
  int32_t TrimSilence(int32_t& first, int32_t& last, float threshold);
  // Mode 0 inserts, 1 replaces, 2 mixes (adds, as float) the source's frames from
  // sourceOffset at first; last < 0 takes the rest of the source. The two samples first get a
  // common rate, channel count and type (the larger of each); first and last come back in it.
  void PasteFrom(TWAVSample& source, int32_t sourceOffset, bool copyRegions, int32_t mode, int32_t& first,
                 int32_t& last);
  void InsertSample(TWAVSample& source, int32_t& first, int32_t mode, int32_t& last);
  void CopyToClipboard(int32_t first, int32_t last);
  int PasteFromClipboard();
  static bool ClipboardHasAudio();
  void Invert(int32_t first, int32_t last);
  void Reverse(int32_t first, int32_t last);
  void SwapChannels(int32_t first, int32_t last);
  // Stereo only (channel 0 left, 1 right): over the whole sample it becomes mono with that
  // channel, otherwise the channel is copied to both in the range.
  void ExtractChannel(int32_t first, int32_t last, int channel);
  // The zero crossing nearest to the frame within searchFirst..searchLast (a negative
  // searchFirst: 50 ms on either side); the frame itself when nothing can be read.
  int32_t FindZeroCrossing(int32_t frame, int32_t searchFirst, int32_t searchLast);
  int32_t FindNearestZeroCrossing(int32_t frame);

  // Processing (inclusive frame ranges, clamped into the sample). Arithmetic turns the frames
  // into 32-bit float with the channel count kept.
  void Amplify(int32_t first, int32_t last, float gain);
  // Scales the range to the target level (RMS or peak); returns the level measured before.
  float Normalize(int32_t first, int32_t last, bool useRMS, bool onlyIfLouder, float target);
  void RemoveDC(int32_t first, int32_t last);
  // Frame i times gains[i - first]; a negative first skips the first -first gains.
  void ApplyGainCurve(int32_t first, int32_t last, const float* gains);
  // Eight coefficients: LL, RR, RL, LR and their per-frame steps (TStereoMatrix's order).
  void ApplyMatrix(int32_t first, int32_t last, const float coefficients[8]);
  // Gaussian (standard deviation amount) or uniform (-amount..amount) noise over the range;
  // seed INT32_MAX takes one from the clock.
  void FillNoise(int32_t first, int32_t last, int32_t seed, bool gaussian, float amount);
  void Declick(int32_t first, int32_t last, float amount, bool fromEnd);
  // Gain curves from startLevel to endLevel: curve (low byte) 0, 1 smoother shapes of the
  // tension, 2 linear, 3 exponential or logarithmic by the tension, 4 raised cosine; bit 0x100
  // makes ranges up to 50 ms raised cosine. FadeWith crossfades with a source at the offset.
  void Fade(int32_t first, int32_t last, float tension, int32_t curve, float endLevel, float startLevel);
  void FadeWith(TWAVSample* source, int32_t sourceOffset, float tension, int32_t curve, float endLevel,
                float startLevel, int32_t last, int32_t first);
  // Fades silent passages (below threshold for more than the minimum gap) out and in and,
  // with edges only or mark cuts, deletes what stays below the level floor; returns the new
  // last frame of the range.
  int32_t RemoveSilence(int32_t first, int32_t last, bool edgesOnly, bool markCuts, int32_t minimumGap,
                        float threshold);
  // Lowers the range's peak by rotating its phase; returns the best peak (or the gain reached
  // with normalize).
  float MinimizePeak(int32_t first, int32_t last, bool normalize);

  // Peak levels for display.
  TWAVMipMap* GetMipMap(int32_t blockSize, uint8_t selector);
  void ClearMipMaps();
  void GetBlockPeaks(int32_t first, int32_t frames, uint8_t selector, int32_t& pair);
  void GetPeakRange(int32_t first, int32_t count, bool outward, const TWAVMipMap* level,
                    int32_t& accumulator, uint8_t selector);

 private:
  uint8_t RegionTypeAt(int index) const;
  TWaveFormatExtensible FormatBuffer{};
};

}  // namespace kw
