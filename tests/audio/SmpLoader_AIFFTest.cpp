// The AIFF and AIFC loader: hand-built files for the data layouts, instrument loops, markers
// and refusals, and files made by sox and libsndfile compared with libsndfile's reading.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "LoaderTestSupport.h"
#include "audio/SmpLoader_AIFF.h"
#include "audio/WAVSample.h"
#include "core/Stream.h"

namespace kw {
namespace {

using test::TBEBytes;

// 80-bit extended bytes of an integer rate.
std::vector<uint8_t> Extended(uint32_t rate) {
  // The rate is moved to the top half of the mantissa, then shifted until bit 63, the explicit
  // leading one, is set; each shift lowers the exponent by one. 44100 (0xAC44) takes 16 shifts,
  // which gives exponent 16383 + 15 and mantissa 0xAC44 followed by zeros. The rate must not be 0,
  // since the loop ends only at a set bit.
  int exponent = 16383 + 31;
  uint64_t mantissa = uint64_t{rate} << 32;
  while (!(mantissa & (uint64_t{1} << 63))) {
    mantissa <<= 1;
    --exponent;
  }
  TBEBytes b;
  b.U16(static_cast<uint16_t>(exponent)).U32(static_cast<uint32_t>(mantissa >> 32)).U32(static_cast<uint32_t>(mantissa));
  return b.B;
}

// Builds an AIFF file in memory. Chunks are appended in call order and the calls can be chained;
// Bytes adds the outer header last, when the total size is known.
struct TAiffImage {
  // Selects only the form type. Comm does not look at it, so a compressed image needs both this
  // flag and a compression id.
  bool AIFC = false;
  TBEBytes Chunks;
  TAiffImage& Chunk(const char* id, const std::vector<uint8_t>& body) {
    Chunks.Id(id).U32(static_cast<uint32_t>(body.size())).Raw(body);
    // Chunks start at even offsets: an odd body gets a pad byte that its size field does not
    // count.
    if (body.size() & 1) Chunks.U8(0);
    return *this;
  }
  TAiffImage& Comm(int16_t channels, uint32_t frames, int16_t bits, const char* compression = nullptr) {
    TBEBytes b;
    b.U16(channels).U32(frames).U16(bits).Raw(Extended(44100));
    // The two zero bytes are an empty compression name: a length of 0 and the pad that keeps the
    // chunk even.
    if (compression) b.Id(compression).U8(0).U8(0);
    return Chunk("COMM", b.B);
  }
  TAiffImage& Sound(const std::vector<uint8_t>& frames, uint32_t offset = 0) {
    TBEBytes b;
    // The filler before the frames is 0xEE, so a loader that ignored the offset would return
    // visibly wrong values.
    b.U32(offset).U32(0).Raw(std::vector<uint8_t>(offset, 0xEE)).Raw(frames);
    return Chunk("SSND", b.B);
  }
  std::vector<uint8_t> Bytes() const {
    TBEBytes b;
    // The form size counts the four bytes of the form type as well as the chunks.
    b.Id("FORM").U32(static_cast<uint32_t>(Chunks.B.size() + 4)).Id(AIFC ? "AIFC" : "AIFF").Raw(Chunks.B);
    return b.B;
  }
};

class AIFFLoader : public ::testing::Test {
 protected:
  // Each load overwrites the same file and reuses Sample, so later loads in a test also show that
  // nothing is left over from earlier ones.
  int Load(const TAiffImage& image) { return LoadBytes(image.Bytes()); }
  int LoadBytes(const std::vector<uint8_t>& bytes) {
    test::WriteFile(Name, bytes);
    return LoadAIFFFile(Name, Sample);
  }
  test::TTempDir Dir;
  // Dir has to be declared before Name, because members are initialized in order and this
  // initializer uses it.
  std::string Name = Dir.File("x.aiff");
  TWAVSample Sample;
};

// The same four bytes are read in both orders: FF FE is -2 as big-endian data and 0xFEFF = -257 as
// "sowt".
TEST_F(AIFFLoader, BigEndianDataIsSwappedAndSowtDataIsNot) {
  const std::vector<uint8_t> bytes = {0x01, 0x02, 0xFF, 0xFE};
  TAiffImage aiff;
  aiff.Comm(1, 2, 16).Sound(bytes);
  ASSERT_EQ(Load(aiff), kAIFFOk);
  EXPECT_EQ(Sample.SampleType, kSampleInt16);
  EXPECT_EQ(reinterpret_cast<int16_t*>(Sample.Data)[0], 0x0102);
  EXPECT_EQ(reinterpret_cast<int16_t*>(Sample.Data)[1], -2);
  EXPECT_EQ(Sample.FileName, Name);
  EXPECT_EQ(Sample.SampleRate, 44100);

  TAiffImage sowt;
  sowt.AIFC = true;
  sowt.Comm(1, 2, 16, "sowt").Sound(bytes);
  ASSERT_EQ(Load(sowt), kAIFFOk);
  EXPECT_EQ(reinterpret_cast<int16_t*>(Sample.Data)[0], 0x0201);
  EXPECT_EQ(reinterpret_cast<int16_t*>(Sample.Data)[1], -257);
}

TEST_F(AIFFLoader, WideAndNarrowValuesBecomeFloats) {
  TAiffImage a24;
  a24.Comm(1, 2, 24).Sound({0x7F, 0xFF, 0xFF, 0x80, 0x00, 0x00});
  ASSERT_EQ(Load(a24), kAIFFOk);
  EXPECT_EQ(Sample.SampleType, kSampleFloat32);
  // 24-bit values are divided by 2^23: 0x7FFFFF gives 8388607 / 8388608.
  EXPECT_FLOAT_EQ(Sample.GetValue(0, 0), 0.99999988f);
  EXPECT_FLOAT_EQ(Sample.GetValue(1, 0), -1.0f);

  TAiffImage a8;
  a8.Comm(1, 2, 8).Sound({0x80, 0x7F});
  ASSERT_EQ(Load(a8), kAIFFOk);
  // 8-bit values are divided by 127 and not 128, so 0x7F is exactly 1 and 0x80 falls slightly
  // below -1.
  EXPECT_FLOAT_EQ(Sample.GetValue(0, 0), -1.0078740f);
  EXPECT_FLOAT_EQ(Sample.GetValue(1, 0), 1.0f);

  TAiffImage a32;
  a32.Comm(1, 1, 32).Sound({0xC0, 0x00, 0x00, 0x00});
  ASSERT_EQ(Load(a32), kAIFFOk);
  // 0xC0000000 is -2^30, and divided by 2^31 that is -0.5.
  EXPECT_FLOAT_EQ(Sample.GetValue(0, 0), -0.5f);
}

// Markers 1, 2 and 3 at frames 10, 20 and 30 of a 40-frame file.
TAiffImage WithMarkers(uint16_t playMode) {
  TAiffImage image;
  image.Comm(1, 40, 16).Sound(std::vector<uint8_t>(80, 0));
  TBEBytes mark;
  mark.U16(3);
  mark.U16(1).U32(10).U8(5).Text("start");      // length byte and text even: no pad
  mark.U16(2).U32(20).U8(3).Text("end");
  mark.U16(3).U32(30).U8(4).Text("mark").U8(0);  // odd: one pad byte
  image.Chunk("MARK", mark.B);
  TBEBytes inst;
  // Root note, fine tune, key range, velocity range and gain, in that order. The sustain loop
  // follows as a play mode and the ids of its first and last markers; the release loop is all
  // zero.
  inst.U8(48).U8(static_cast<uint8_t>(-7)).U8(36).U8(72).U8(1).U8(120).U16(0);
  inst.U16(playMode).U16(1).U16(2).U16(0).U16(0).U16(0);
  image.Chunk("INST", inst.B);
  return image;
}

// The loop names its ends by marker id, not by frame: ids 1 and 2 resolve to frames 10 and 20.
// Markers used by the loop are not repeated as regions, which leaves only the third.
TEST_F(AIFFLoader, SustainLoopComesFromItsMarkersAndTheOthersBecomeRegions) {
  ASSERT_EQ(Load(WithMarkers(1)), kAIFFOk);
  EXPECT_TRUE(Sample.LoopOn);
  EXPECT_EQ(Sample.Loop.RegionStart, 10);
  EXPECT_EQ(Sample.Loop.RegionEnd, 20);
  ASSERT_EQ(Sample.Regions.size(), 1u);
  EXPECT_EQ(Sample.Regions[0].RegionStart, 30);
  EXPECT_EQ(Sample.Regions[0].RegionName, "mark");
  EXPECT_EQ(Sample.RootNote, 48);
  EXPECT_EQ(Sample.FineTune, -7);
  EXPECT_EQ(Sample.KeyLow, 36);
  EXPECT_EQ(Sample.KeyHigh, 72);
  EXPECT_EQ(Sample.VelLow, 1);
  EXPECT_EQ(Sample.VelHigh, 120);
}

// The instrument chunk still names markers 1 and 2, but with play mode 0 they are not consumed by
// a loop, so all three stay regions.
TEST_F(AIFFLoader, PlayModeZeroLeavesTheLoopOffAndEveryMarkerARegion) {
  ASSERT_EQ(Load(WithMarkers(0)), kAIFFOk);
  EXPECT_FALSE(Sample.LoopOn);
  ASSERT_EQ(Sample.Regions.size(), 3u);
  EXPECT_EQ(Sample.Regions[0].RegionName, "start");
  EXPECT_EQ(Sample.Regions[1].RegionName, "end");
  EXPECT_EQ(Sample.Regions[2].RegionStart, 30);

  Sample.LoadRegions = false;
  ASSERT_EQ(Load(WithMarkers(0)), kAIFFOk);
  EXPECT_TRUE(Sample.Regions.empty());
}

// 44100 frames at 44100 Hz last one second, and four beats in one second are 240 BPM. The loop
// type does not change the tempo, only TempoSync: on for 1 and off for 2.
TEST_F(AIFFLoader, BeatCountAndLoopTypeSetTheTempo) {
  for (uint16_t loopType : {1, 2}) {
    TAiffImage image;
    image.Comm(1, 44100, 16).Sound(std::vector<uint8_t>(88200, 0));
    TBEBytes basc;
    basc.U32(1).U32(4).U16(60).U16(0).U16(4).U16(4).U16(loopType);
    image.Chunk("basc", basc.B);
    ASSERT_EQ(Load(image), kAIFFOk);
    EXPECT_NEAR(Sample.Tempo, 240.0, 1e-9);
    EXPECT_EQ(Sample.TempoSync, loopType == 1);
    EXPECT_FALSE(Sample.TempoAuto);
  }
}

TEST_F(AIFFLoader, TransientsNeedLoadSlices) {
  TAiffImage image;
  image.Comm(1, 100, 16).Sound(std::vector<uint8_t>(200, 0));
  TBEBytes trns;
  // After 74 bytes and a count come records of 24 bytes (2 + 2 + 4 + 16), each with its frame
  // position at byte 4. A wrong record size would spoil the second position, 75.
  trns.Raw(std::vector<uint8_t>(74, 0)).U16(2);
  trns.U16(1).U16(0).U32(25).Raw(std::vector<uint8_t>(16, 0));  // value at 0, position at 4
  trns.U16(1).U16(0).U32(75).Raw(std::vector<uint8_t>(16, 0));
  image.Chunk("trns", trns.B);
  ASSERT_EQ(Load(image), kAIFFOk);
  // The flag reports that the file has transients even though no regions were made from them.
  EXPECT_EQ(Sample.Flags & kSampleStrcRead, kSampleStrcRead);
  EXPECT_TRUE(Sample.Regions.empty());

  Sample.LoadSlices = true;
  ASSERT_EQ(Load(image), kAIFFOk);
  ASSERT_EQ(Sample.Regions.size(), 2u);
  EXPECT_EQ(Sample.Regions[0].RegionStart, 25);
  EXPECT_EQ(Sample.Regions[1].RegionStart, 75);
}

TEST_F(AIFFLoader, NameBecomesTheTitle) {
  TAiffImage image;
  // Four bytes make one stereo 16-bit frame.
  image.Comm(2, 1, 16).Sound({0, 1, 0, 2}).Chunk("NAME", {'B', 'a', 's', 's'});
  ASSERT_EQ(Load(image), kAIFFOk);
  EXPECT_EQ(Sample.Title, "Bass");
  EXPECT_EQ(Sample.Channels, 2);
}

TEST_F(AIFFLoader, RefusedFilesGiveTheirCodesAndAClearedSample) {
  struct TCase {
    const char* what;
    TAiffImage image;
    int code;
  };
  std::vector<TCase> cases;
  // Even "NONE" and "twos" are refused, although the form type and the rest of the image are well
  // formed.
  for (const char* compression : {"NONE", "fl32", "ulaw", "twos"}) {
    TAiffImage a;
    a.AIFC = true;
    a.Comm(1, 2, 16, compression).Sound({0, 0, 0, 0});
    cases.push_back({compression, a, kAIFFUnsupported});
  }
  TAiffImage empty;
  empty.Comm(1, 0, 16).Sound({});
  cases.push_back({"zero frames", empty, kAIFFNoFrames});
  TAiffImage surround;
  surround.Comm(3, 2, 16).Sound(std::vector<uint8_t>(12, 0));
  cases.push_back({"three channels", surround, kAIFFUnsupported});
  TAiffImage wide;
  // A 33-bit value takes five bytes, so the data is long enough for two frames and only the width
  // is at fault.
  wide.Comm(1, 2, 33).Sound(std::vector<uint8_t>(10, 0));
  cases.push_back({"33 bits", wide, kAIFFUnsupported});
  TAiffImage noComm;
  noComm.Sound({0, 0});
  cases.push_back({"no COMM", noComm, kAIFFNotAIFF});
  TAiffImage noSound;
  noSound.Comm(1, 2, 16);
  cases.push_back({"no SSND", noSound, kAIFFNotAIFF});
  TAiffImage badMarker;
  badMarker.Comm(1, 2, 16).Sound({0, 0, 0, 0});
  TBEBytes mark;
  // The name claims 40 characters while the chunk holds five. The sound data is good, but the
  // whole file is refused.
  mark.U16(1).U16(1).U32(0).U8(40).Text("short");
  badMarker.Chunk("MARK", mark.B);
  cases.push_back({"marker name past its chunk", badMarker, kAIFFNotAIFF});

  for (TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The sample gets a length before each case, so a length of 0 afterwards shows that the loader
    // cleared it.
    Sample.SetLength(10, true);
    EXPECT_EQ(Load(c.image), c.code);
    EXPECT_EQ(Sample.Length, 0);
    EXPECT_TRUE(Sample.FileName.empty());
  }
  // An image without chunks is just the 12-byte header; only its first id is changed.
  std::vector<uint8_t> riff = TAiffImage().Bytes();
  std::memcpy(riff.data(), "RIFF", 4);
  EXPECT_EQ(LoadBytes(riff), kAIFFNotAIFF);
  EXPECT_EQ(LoadBytes({'F', 'O', 'R'}), kAIFFNotAIFF);
  // A file that cannot be opened raises an exception instead of giving a result code, so callers
  // have to handle both.
  EXPECT_THROW(LoadAIFFFile(Dir.File("missing.aif"), Sample), EStreamError);
}

TEST_F(AIFFLoader, ShortSoundDataKeepsWhatIsThere) {
  // A file cut inside its sound data keeps the whole frames present and no more.
  TAiffImage whole;
  whole.Comm(1, 4, 16).Sound({0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00});
  std::vector<uint8_t> bytes = whole.Bytes();
  // Five of the eight data bytes remain: two whole frames and half of a third.
  bytes.resize(bytes.size() - 3);
  ASSERT_EQ(LoadBytes(bytes), kAIFFOk);
  ASSERT_EQ(Sample.Length, 2);  // half a value is not one
  const int16_t* v = reinterpret_cast<int16_t*>(Sample.Data);
  EXPECT_EQ(v[0], 0x0100);
  EXPECT_EQ(v[1], 0x0200);

  // A whole sound chunk that holds fewer frames than "COMM" claims gives the frames it holds
  // (after its offset), and no room is made for the others.
  TAiffImage shortChunk;
  // The chunk holds three filler bytes and then five bytes of data, again two whole frames. The
  // results must start at 0x1000, not at the filler.
  shortChunk.Comm(1, 4, 16).Sound({0x10, 0x00, 0x20, 0x00, 0x30}, 3);
  ASSERT_EQ(Load(shortChunk), kAIFFOk);
  ASSERT_EQ(Sample.Length, 2);
  v = reinterpret_cast<int16_t*>(Sample.Data);
  EXPECT_EQ(v[0], 0x1000);
  EXPECT_EQ(v[1], 0x2000);
  TAiffImage huge;
  // The claimed frames would need about 8 GB; the four bytes present are one stereo frame.
  huge.Comm(2, 0x7FFFFFFF, 16).Sound({1, 2, 3, 4});
  ASSERT_EQ(Load(huge), kAIFFOk);
  EXPECT_EQ(Sample.Length, 1);
  TAiffImage none;
  none.Comm(1, 100, 16).Sound({});
  // With no data at all the result is the same as for a file that claims zero frames.
  EXPECT_EQ(Load(none), kAIFFNoFrames);

  // Both headers claim about 2^31 frames of a 182-byte file: the frames its bytes hold.
  std::vector<uint8_t> claims = test::ReadFileBytes(std::string(KW_TEST_DATA_DIR) + "/corpus/SampleLoaders/aiff-claims-2g-frames");
  // The size is checked first because the 32 frames expected below depend on this exact file.
  ASSERT_EQ(claims.size(), 182u);
  ASSERT_EQ(LoadBytes(claims), kAIFFOk);
  EXPECT_EQ(Sample.Length, 32);
}

TEST(AIFFForeignFiles, MadeBySoxAndLibsndfileLoadWithTheirFrames) {
  test::TTempDir dir;
  struct TCase {
    std::string name;
    int bits;
    int channels;
    uint8_t type;
  };
  std::vector<TCase> made;
  // Without sox on the machine the test still runs, with the libsndfile file alone.
  if (!test::FindProgram("sox").empty()) {
    // 16-bit files must stay integers and 24-bit ones become floats, so each case carries its
    // expected type.
    for (TCase c : {TCase{"s16.aiff", 16, 2, kSampleInt16}, TCase{"s24.aiff", 24, 2, kSampleFloat32},
                    TCase{"m16.aif", 16, 1, kSampleInt16}}) {
      c.name = dir.File(c.name);
      ASSERT_TRUE(test::RunTool("sox", {"-q", "-n", "-r", "48000", "-c", std::to_string(c.channels), "-b",
                                        std::to_string(c.bits), c.name, "synth", "0.2", "sine", "440", "sine",
                                        "1234", "gain", "-1"}));
      made.push_back(c);
    }
  }
  // libsndfile's little-endian AIFF is an AIFC file of type "sowt".
  const std::string sowt = dir.File("sowt.aif");
  {
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 2;
    info.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
    SNDFILE* f = sf_open(sowt.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    std::vector<short> frames(2 * 3000);
    // The remainder keeps values between -30000 and 29999, inside the range of a short. Neighbours
    // differ by 977 (the first two are -30000 and -29023), so swapped channels or bytes would
    // show.
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<short>((i * 977) % 60000 - 30000);
    sf_writef_short(f, frames.data(), 3000);
    sf_close(f);
    std::vector<uint8_t> bytes = test::ReadFileBytes(sowt);
    ASSERT_GT(bytes.size(), 12u);
    // Makes sure the library really wrote the AIFC form; otherwise the "sowt" path would go
    // untested without notice.
    ASSERT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "AIFC");
    made.push_back({sowt, 16, 2, kSampleInt16});
  }
  for (const TCase& c : made) {
    SCOPED_TRACE(c.name);
    TWAVSample s;
    ASSERT_EQ(LoadAIFFFile(c.name, s), kAIFFOk);
    EXPECT_EQ(s.SampleType, c.type);
    // The tolerance is 0: the frames must equal libsndfile's reading exactly, for the float
    // samples too.
    test::ExpectFramesNear(s, test::ReadReference(c.name), 0.0);
  }
}

}  // namespace
}  // namespace kw
