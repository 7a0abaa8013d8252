/*
 * Checks samples that read their frames through windows mapped from a WAV file instead of holding
 * them in memory. The fixture writes one patterned file per test, and loading it with streaming
 * requested leaves the sample with a length but no data pointer. Tests then either record which
 * file windows get mapped, through a global observer, or compare the values read with the pattern.
 * Because the recording list is global, a test that counts windows first stops the sample's
 * streaming, then clears the list, then installs the observer. Views that a test declares itself
 * are also released by it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "WAVTestSupport.h"
#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "audio/WAVStreaming.h"
#include "platform/FileMapping.h"

namespace kw {
namespace {

std::vector<std::pair<uint64_t, size_t>> gMapped;
// The list has no lock, so only one thread may be mapping windows while this observer is
// installed.
void RecordView(uint64_t offset, size_t size) { gMapped.emplace_back(offset, size); }

// A 16-bit stereo WAV whose frames start at byte 44, loaded with its mapping kept.
class MappedSample : public ::testing::Test {
 protected:
  // The expected offsets below are multiples of 65536, so a different granularity fails here, and
  // a fatal failure in SetUp keeps the test body from running.
  void SetUp() override {
    ASSERT_EQ(AllocationGranularity, 65536u);
    FileName = Dir.File("long.wav");
    TWAVSample source(2, kSampleInt16, kFrames, true);
    test::FillPattern(source);
    ASSERT_TRUE(SaveWAVRangeToFile(source, FileName, 0, kWAVNoMetadata, kFrames - 1));
  }
  // Runs even when an ASSERT leaves a test early, so the observer can't stay installed for the
  // next test.
  void TearDown() override { SetMapViewObserver(nullptr); }

  // Asks for the mapping explicitly, since these 200000 frames last only about 4.5 seconds at
  // 44100 Hz, far below the length at which StreamLongFiles takes effect.
  void Load(TWAVSample& s) {
    s.StreamFromDisk = true;
    ASSERT_EQ(LoadWAVFile(s, FileName), kWAVOk);
    ASSERT_FALSE(s.IsInMemory());
    ASSERT_EQ(s.Data, nullptr);
    ASSERT_EQ(s.Length, kFrames);
  }

  // At 4 bytes per frame the data takes 800000 bytes, so the file ends at byte 800044, partway
  // through its thirteenth granule.
  static constexpr int32_t kFrames = 200000;
  test::TTempDir Dir;
  std::string FileName;
};

TEST_F(MappedSample, MapFramesMapsTwoGranulesAroundTheFirstFrames) {
  TWAVSample s;
  Load(s);
  EXPECT_EQ(s.DataOffset, 44);
  TWAVMappedView view;
  const uint8_t* p = MapFrames(view, s, 0, 9);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(view.Offset, 0);
  EXPECT_EQ(view.Size, 131072);
  EXPECT_EQ(p, view.Base + 44);
  EXPECT_EQ(p, view.Frame0);
  // Samples are interleaved, so index 3 is frame 1, channel 1 (1 * 2 + 1).
  EXPECT_EQ(reinterpret_cast<const int16_t*>(p)[3], test::Pattern16(1, 1));

  // Frames inside the same window do not remap it.
  uint8_t* base = view.Base;
  s.StopStreaming();
  gMapped.clear();
  SetMapViewObserver(RecordView);
  // These frames occupy bytes 4044 to 8047, well inside the window of 131072 bytes already mapped
  // at offset 0.
  p = MapFrames(view, s, 1000, 2000);
  EXPECT_TRUE(gMapped.empty());
  EXPECT_EQ(view.Base, base);
  EXPECT_EQ(reinterpret_cast<const int16_t*>(p)[0], test::Pattern16(1000, 0));

  // The last frames: the window stops at the end of the data.
  p = MapFrames(view, s, kFrames - 1, kFrames - 1);
  ASSERT_NE(p, nullptr);
  // The last frame starts at byte 44 + 199999 * 4 = 800040, which rounds down to 12 * 65536 =
  // 786432. Only 13612 bytes remain from there, less than the usual two granules.
  EXPECT_EQ(view.Offset, 786432);
  EXPECT_EQ(view.Size, 44 + kFrames * 4 - 786432);
  EXPECT_EQ(reinterpret_cast<const int16_t*>(p)[1], test::Pattern16(kFrames - 1, 1));
  ReleaseMappedView(view);
  EXPECT_EQ(view.Base, nullptr);
}

TEST_F(MappedSample, LoadMappedDataCopiesBlocksOf65536Frames) {
  TWAVSample s;
  Load(s);
  s.StopStreaming();  // only this thread's windows are counted
  gMapped.clear();
  SetMapViewObserver(RecordView);
  ASSERT_TRUE(s.LoadMappedData());
  SetMapViewObserver(nullptr);
  // Blocks at frames 0, 65536, 131072 and 196608 (the last one 3392 frames long).
  std::vector<uint64_t> offsets;
  for (auto& m : gMapped) offsets.push_back(m.first);
  // Block k starts at byte 44 + k * 262144, and rounding down to a granule removes just the 44
  // header bytes.
  EXPECT_EQ(offsets, (std::vector<uint64_t>{0, 262144, 524288, 786432}));
  EXPECT_EQ(gMapped.back().second, 3392u * 4 + 44);
  EXPECT_TRUE(s.IsInMemory());
  EXPECT_EQ(s.MappingHandle, nullptr);
  EXPECT_EQ(s.Streaming, nullptr);
  ASSERT_EQ(s.Length, kFrames);
  for (int32_t f : {0, 65535, 65536, 131071, 196608, kFrames - 1})
    EXPECT_EQ(reinterpret_cast<int16_t*>(s.GetFramePtr(f))[1], test::Pattern16(f, 1)) << f;
}

// A conversion reads the file's windows straight into the new frames, with no copy of the
// file into memory first: one window per 65536 frames, and the sample in memory after.
TEST_F(MappedSample, ConvertingReadsTheFileStraightIntoTheNewFrames) {
  for (bool matrix : {false, true}) {
    SCOPED_TRACE(matrix ? "volume 2" : "conversion");
    TWAVSample s;
    Load(s);
    s.StopStreaming();
    gMapped.clear();
    SetMapViewObserver(RecordView);
    // The expected result is both channels doubled with no mixing between them, so the first two
    // entries act as each channel's own gain.
    const float gain2[8] = {2, 2, 0, 0, 0, 0, 0, 0};
    if (matrix)
      s.ApplyMatrix(0, kFrames - 1, gain2);
    else
      s.ConvertFormat(2, kSampleFloat32, false, false);
    SetMapViewObserver(nullptr);
    std::vector<uint64_t> offsets;
    for (auto& m : gMapped) offsets.push_back(m.first);
    EXPECT_EQ(offsets, (std::vector<uint64_t>{0, 262144, 524288, 786432}));
    EXPECT_TRUE(s.IsInMemory());
    EXPECT_EQ(s.Streaming, nullptr);
    ASSERT_EQ(s.SampleType, kSampleFloat32);
    ASSERT_EQ(s.Length, kFrames);
    // Both scales are powers of two, so the products are exact in single precision and can be
    // compared without a tolerance. Doubled values must not be clipped: 20000 would become about
    // 1.22.
    const float scale = matrix ? 2.0f / 32768 : 1.0f / 32768;
    int32_t wrong = 0;
    for (int32_t f = 0; f < kFrames; ++f)
      for (int c = 0; c < 2; ++c) wrong += s.GetValue(f, c) != test::Pattern16(f, c) * scale;
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(MappedSample, StreamingThreadLivesWhileAnyMappedSampleDoes) {
  EXPECT_EQ(WAVStreamingThread(), nullptr);
  // Allocated by hand so that the test decides when each sample dies: the list goes from two
  // entries to one, and deleting the last sample must end the thread.
  auto* a = new TWAVSample;
  auto* b = new TWAVSample;
  Load(*a);
  Load(*b);
  ASSERT_NE(a->Streaming, nullptr);
  EXPECT_EQ(a->Streaming->StreamWindow, 441000);
  ASSERT_NE(WAVStreamingThread(), nullptr);
  EXPECT_EQ(WAVStreamingThread()->StreamList.Count(), 2);
  delete a;
  ASSERT_NE(WAVStreamingThread(), nullptr);
  EXPECT_EQ(WAVStreamingThread()->StreamList.Count(), 1);
  delete b;
  EXPECT_EQ(WAVStreamingThread(), nullptr);
}

// The window is ten seconds of frames, held between 1024 and 1048576: 8000 Hz gives 80000, 192000
// Hz would give 1920000 and is cut to the maximum, and 50 Hz would give 500 and is raised to the
// minimum.
TEST_F(MappedSample, StreamWindowIsClamped) {
  struct Case {
    double rate;
    int32_t window;
  } cases[] = {{8000, 80000}, {192000, 1048576}, {50, 1024}};
  for (const Case& c : cases) {
    TWAVSample s;
    s.SampleRate = c.rate;
    TWAVStreaming streaming(&s);
    EXPECT_EQ(streaming.StreamWindow, c.window) << c.rate;
  }
  EXPECT_EQ(WAVStreamingThread(), nullptr);
}

TEST_F(MappedSample, PrefetchWalksForwardUntilTheRangeIsCovered) {
  TWAVSample s;
  Load(s);
  s.StopStreaming();  // the test drives the prefetching itself
  TWAVMappedView view;
  // 300 ms of 16-bit stereo at 44100 Hz is below one granule: the step is one granule.
  std::vector<int64_t> offsets;
  // Each call that returns true has moved the view one step on; false means the range is covered.
  // The limit of 100 stops the loop if the view ever ceases to advance.
  while (PrefetchMappedView(view, s, 0, kFrames - 1)) {
    offsets.push_back(view.Offset);
    EXPECT_EQ(view.Size, 1);
    ASSERT_LT(offsets.size(), 100u);
  }
  ASSERT_EQ(offsets.size(), 13u);  // up to the granule holding the last frame
  for (size_t i = 0; i < offsets.size(); ++i) EXPECT_EQ(offsets[i], static_cast<int64_t>(i) * 65536);
  EXPECT_FALSE(PrefetchMappedView(view, s, 0, kFrames - 1));
  ReleaseMappedView(view);
}

TEST_F(MappedSample, WriteDataOfAMappedSample) {
  TWAVSample s;
  Load(s);
  std::string copy = Dir.File("copy.wav");
  ASSERT_TRUE(SaveWAVToFile(s, copy));
  TWAVSample back;
  ASSERT_EQ(LoadWAVFile(back, copy), kWAVOk);
  ASSERT_EQ(back.Length, kFrames);
  // The mapped sample has no data pointer until this call, so it must come before the memcmp.
  ASSERT_TRUE(s.LoadMappedData());
  EXPECT_EQ(std::memcmp(back.Data, s.Data, kFrames * 4), 0);
}

TEST_F(MappedSample, SavingOverItsOwnFileKeepsTheFrames) {
  TWAVSample s;
  Load(s);
  // The sample's frames still come from the very file being replaced, so truncating it in place
  // before they are read would lose them. The last frame is checked because it lies furthest into
  // the file.
  ASSERT_TRUE(SaveWAVToFile(s, FileName));
  TWAVSample back;
  ASSERT_EQ(LoadWAVFile(back, FileName), kWAVOk);
  ASSERT_EQ(back.Length, kFrames);
  EXPECT_EQ(reinterpret_cast<int16_t*>(back.GetFramePtr(kFrames - 1))[0], test::Pattern16(kFrames - 1, 0));
}

TEST_F(MappedSample, FileThatShrinksReadsAsSilencePastItsEnd) {
  TWAVSample s;
  Load(s);
  const int32_t last = kFrames - 1;
  // Reading the last frame first leaves a window cached in the sample's view, so the next read
  // after the cut meets a window made for the longer file.
  EXPECT_NE(s.GetMappedValue(s.View, last, 0), 0.0f);
  // Keeps frames 0 to 999. On Linux, touching a mapped page wholly past the end of the file raises
  // SIGBUS, so readers have to notice the new size before they use the window.
  std::filesystem::resize_file(FileName, 44 + 1000 * 4);
  // The cached window is mapped again, and frames past the new end are zero.
  EXPECT_EQ(s.GetMappedValue(s.View, last, 0), 0.0f);
  EXPECT_EQ(s.GetMappedValue(s.View, 999, 1), test::Pattern16(999, 1) / 32768.0f);
  TWAVMappedView view;
  EXPECT_EQ(s.GetMappedValue(view, 150000, 0), 0.0f);
  ReleaseMappedView(view);
  int32_t pair = 0;
  s.GetBlockPeaks(100000, 50000, kPeakBothChannels, pair);
  EXPECT_EQ(pair, 0);
  ASSERT_TRUE(s.LoadMappedData());
  EXPECT_EQ(reinterpret_cast<int16_t*>(s.GetFramePtr(999))[0], test::Pattern16(999, 0));
  EXPECT_EQ(reinterpret_cast<int16_t*>(s.GetFramePtr(1000))[0], 0);
  EXPECT_EQ(reinterpret_cast<int16_t*>(s.GetFramePtr(last))[1], 0);
}

TEST_F(MappedSample, CopiesShareOrTakeTheMapping) {
  TWAVSample s;
  Load(s);
  TWAVSample shared(s, true);
  EXPECT_FALSE(shared.IsInMemory());
  // The copy gets a handle of its own, whereas taking the frames below empties the source and
  // stops its streaming.
  EXPECT_NE(shared.MappingHandle, s.MappingHandle);
  EXPECT_NE(shared.Streaming, nullptr);
  EXPECT_EQ(shared.GetMappedValue(shared.View, 5, 0), test::Pattern16(5, 0) / 32768.0f);

  TWAVSample taker;
  taker.CopyFrom(s, kCopyTakeFrames);
  EXPECT_EQ(s.MappingHandle, nullptr);
  EXPECT_EQ(s.Streaming, nullptr);
  EXPECT_EQ(s.Length, 0);
  EXPECT_NE(taker.Streaming, nullptr);
  EXPECT_EQ(taker.GetMappedValue(taker.View, 7, 1), test::Pattern16(7, 1) / 32768.0f);
}

TEST_F(MappedSample, ShortFilesStayInMemoryUnlessAsked) {
  // The limit is 30 seconds inclusive, and it counts only while StreamLongFiles is set. The third
  // case writes s30.wav again, after the sample that mapped it has been destroyed.
  struct Case {
    bool streamLong;
    int seconds;
    bool mapped;
  } cases[] = {{true, 30, true}, {true, 29, false}, {false, 30, false}};
  for (const Case& c : cases) {
    TWAVSample source(1, kSampleInt16, 8000 * c.seconds, true);
    source.SampleRate = 8000;
    std::string name = Dir.File("s" + std::to_string(c.seconds) + ".wav");
    ASSERT_TRUE(SaveWAVToFile(source, name));
    StreamLongFiles = c.streamLong;
    TWAVSample s;
    EXPECT_EQ(LoadWAVFile(s, name), kWAVOk);
    // Reset right after the load because the flag is global and would change how later tests load
    // their files.
    StreamLongFiles = false;
    EXPECT_EQ(!s.IsInMemory(), c.mapped) << c.seconds;
    EXPECT_EQ(s.Length, 8000 * c.seconds);
  }
}

TEST_F(MappedSample, ReadFramesMonoAveragesTheChannelsAndReadsZerosOutside) {
  TWAVSample s;
  Load(s);
  TWAVMappedView view;
  // Across a block boundary of the reader, and past both ends of the sample.
  struct TCase {
    int32_t First, Last;
  } cases[] = {{-5, 20}, {65530, 65545}, {kFrames - 10, kFrames + 3}};
  for (const TCase& c : cases) {
    // The filler -9 lies outside the range of samples, so an element the reader fails to write
    // shows up as a mismatch, also where zero is expected.
    std::vector<float> out(static_cast<size_t>(c.Last - c.First + 1), -9.0f);
    ReadFramesMono(s, view, out.data(), c.First, c.Last);
    for (int32_t f = c.First; f <= c.Last; ++f) {
      // Averaging halves the sum and scaling divides it by 32768, hence 65536.
      const float expected =
          f < 0 || f >= kFrames ? 0.0f : (test::Pattern16(f, 0) + test::Pattern16(f, 1)) / 65536.0f;
      ASSERT_EQ(out[static_cast<size_t>(f - c.First)], expected) << f;
    }
  }
  ReleaseMappedView(view);
  // A file cut short under the mapping reads as silence where its frames are gone.
  s.StopStreaming();
  std::filesystem::resize_file(FileName, 44 + 4 * 1000);
  std::vector<float> out(10, -9.0f);
  ReadFramesMono(s, view, out.data(), 5000, 5009);
  for (float v : out) EXPECT_EQ(v, 0.0f);
  ReleaseMappedView(view);
}

}  // namespace
}  // namespace kw
