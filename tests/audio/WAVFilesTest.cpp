/*
 * Checks the WAV writer and reader separately and then against each other. Writer tests save into
 * memory and take the image apart with the small chunk walker here, so an error shared by writer
 * and parser cannot hide. Reader tests assemble images chunk by chunk and hand them to TParseWAV,
 * which passes what it finds to WAVChunkHandler to fill the sample. Round trips join both sides.
 * AllowedSampleTypes and ReadSampleTempo are global switches, so a test that changes one sets it
 * back right after the load.
 */
#include "audio/WAVFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "WAVTestSupport.h"
#include "audio/ParseWAV.h"
#include "audio/WAVSample.h"
#include "core/Stream.h"

namespace kw {
namespace {

using test::TBytes;
using test::TWavImage;

// The chunks of an image: id, size, and for lists the list type before the inner chunks.
struct TChunkInfo {
  std::string Id;
  // The size as written in the chunk header; Data can be shorter if the image ends early.
  uint32_t Size;
  std::vector<uint8_t> Data;
};

// Appends the chunks between from and end to one flat list. A LIST is followed by an entry of "<"
// and its type, then its inner chunks, then ">", so nesting can be checked as plain text.
void ListChunks(const std::vector<uint8_t>& b, size_t from, size_t end, std::vector<TChunkInfo>& out) {
  // A chunk header takes 8 bytes, so fewer than that left over ends the walk.
  while (from + 8 <= end) {
    TChunkInfo c;
    c.Id.assign(reinterpret_cast<const char*>(&b[from]), 4);
    std::memcpy(&c.Size, &b[from + 4], 4);
    size_t data = from + 8;
    c.Data.assign(b.begin() + data, b.begin() + std::min(end, data + c.Size));
    out.push_back(c);
    if (c.Id == "LIST") {
      out.push_back({"<" + std::string(reinterpret_cast<const char*>(&b[data]), 4), 0, {}});
      // The list type takes the first 4 data bytes; the inner chunks start after it and end where
      // the list does.
      ListChunks(b, data + 4, data + c.Size, out);
      out.push_back({">", 0, {}});
    }
    // Chunks start at even offsets, and the padding byte is not counted in the size: the 7 bytes
    // of "inst" take up 8.
    from = data + c.Size + (c.Size & 1);
  }
}

std::vector<TChunkInfo> Chunks(const std::string& image) {
  std::vector<uint8_t> b(image.begin(), image.end());
  std::vector<TChunkInfo> out;
  // The first 12 bytes are the RIFF tag, its size and the WAVE tag.
  ListChunks(b, 12, b.size(), out);
  return out;
}

// Joins the ids with commas. They are always four characters, so the blank in "fmt " belongs to
// the expected text.
std::string Ids(const std::vector<TChunkInfo>& chunks) {
  std::string ids;
  for (auto& c : chunks) ids += (ids.empty() ? "" : ",") + c.Id;
  return ids;
}

// Returns the first match, or null if there is none. The pointer leads into the vector, which must
// outlive it.
const TChunkInfo* Find(const std::vector<TChunkInfo>& chunks, const std::string& id) {
  for (auto& c : chunks)
    if (c.Id == id) return &c;
  return nullptr;
}

// Copies the bytes because a field may lie at an unaligned address. The caller must make sure that
// four bytes exist at the offset.
uint32_t U32At(const TChunkInfo& c, size_t offset) {
  uint32_t v;
  std::memcpy(&v, &c.Data[offset], 4);
  return v;
}

// Returns the written image as a string. The default range covers the whole sample, since a last
// frame beyond the end is held to the end.
std::string Save(TWAVSample& s, int32_t first = 0, int32_t last = INT32_MAX, uint8_t flags = 0) {
  TMemoryStream stream;
  SaveWAVToStream(s, stream, first, last, flags);
  return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

int Load(TWAVSample& s, const std::string& image) {
  // Clearing first lets one sample take several images in turn. Tests that set LoadSlices or
  // LoadRegions beforehand rely on this call keeping those settings.
  s.Clear(false);
  TParseWAV parser(&s, WAVChunkHandler);
  return parser.ParseBuffer(image.data(), static_cast<int64_t>(image.size()));
}

int Load(TWAVSample& s, const std::vector<uint8_t>& image) {
  return Load(s, std::string(image.begin(), image.end()));
}

// ---- writing ----------------------------------------------------------------------------

TEST(WAVWriter, PlainSampleChunkLayout) {
  TWAVSample s(2, kSampleInt16, 10, true);
  std::string image = Save(s);
  auto chunks = Chunks(image);
  // Both lists are written even when they are empty.
  EXPECT_EQ(Ids(chunks), "fmt ,data,smpl,inst,acid,LIST,<adtl,>,LIST,<INFO,>");
  EXPECT_EQ(Find(chunks, "fmt ")->Size, 16u);
  // 10 frames of two 16-bit channels are 40 bytes.
  EXPECT_EQ(Find(chunks, "data")->Size, 40u);
  // 36 bytes is the fixed part alone; a loop would add its own record.
  EXPECT_EQ(Find(chunks, "smpl")->Size, 36u);
  EXPECT_EQ(Find(chunks, "inst")->Size, 7u);
  EXPECT_EQ(Find(chunks, "acid")->Size, 24u);
  uint32_t riffSize;
  std::memcpy(&riffSize, image.data() + 4, 4);
  // The RIFF size leaves out its own 8-byte header.
  EXPECT_EQ(riffSize, image.size() - 8);
  EXPECT_EQ(image.size() % 2, 0u);
}

TEST(WAVWriter, FloatSampleGetsTag3AndFact) {
  TWAVSample s(1, kSampleFloat32, 7, true);
  auto chunks = Chunks(Save(s));
  EXPECT_EQ(Ids(chunks).substr(0, 15), "fmt ,fact,data,");
  const TChunkInfo* fmt = Find(chunks, "fmt ");
  EXPECT_EQ(fmt->Size, 16u);
  // Format tag 3 marks IEEE float data.
  EXPECT_EQ(fmt->Data[0], 3);
  // "fact" holds the number of frames, not bytes.
  EXPECT_EQ(U32At(*Find(chunks, "fact"), 0), 7u);
}

TEST(WAVWriter, FineTuneInSmplAndInst) {
  TWAVSample s(2, kSampleInt16, 10, true);
  s.FineTune = -30;
  auto chunks = Chunks(Save(s));
  const TChunkInfo* smpl = Find(chunks, "smpl");
  // The fraction in "smpl" is unsigned, so 30 cents below note 60 is stored as note 59 plus 70
  // cents.
  EXPECT_EQ(U32At(*smpl, 12), 59u);
  // A whole semitone is 2^32, which makes one cent 42949672.96.
  EXPECT_EQ(U32At(*smpl, 16), static_cast<uint32_t>(std::nearbyint(70 * 42949672.96)));
  const TChunkInfo* inst = Find(chunks, "inst");
  EXPECT_EQ(inst->Data[0], 60);
  // "inst" has a signed byte for cents, so it keeps note 60 and -30 as they are.
  EXPECT_EQ(static_cast<int8_t>(inst->Data[1]), -30);
}

TEST(WAVWriter, AcidBeatsAndStretchFlag) {
  struct Case {
    int32_t frames;
    bool tempoAuto;
    // At 120 BPM a beat is 22050 frames. 44100 is exactly two beats; 44150 is not a whole number,
    // which adds flag 0x04 unless the tempo is automatic.
    uint32_t flags;
  } cases[] = {{44100, false, 0x01}, {44150, false, 0x05}, {44150, true, 0x01}};
  for (const Case& c : cases) {
    TWAVSample s(1, kSampleInt16, c.frames, true);
    s.Tempo = 120;
    s.TempoAuto = c.tempoAuto;
    auto chunks = Chunks(Save(s));
    const TChunkInfo* acid = Find(chunks, "acid");
    EXPECT_EQ(U32At(*acid, 0), c.flags) << c.frames;
    // The beat count is rounded, so 44150 frames still count as 2.
    EXPECT_EQ(U32At(*acid, 12), 2u);
    float tempo;
    std::memcpy(&tempo, &acid->Data[20], 4);
    // An automatic tempo is written as 0 and not as a value the user chose.
    EXPECT_EQ(tempo, c.tempoAuto ? 0.0f : 120.0f);
  }
}

TEST(WAVWriter, RangeLeavesOutLoopAndRegionsOutsideIt) {
  TWAVSample s(1, kSampleInt16, 3000, true);
  // The loop overlaps the saved range but starts before it, so it is left out and not cut to fit.
  s.SetLoop(500, 1500);
  s.AddRegion("before", 200, kRegionNoEnd);
  s.AddRegion("inside", 1200, 1300);
  s.AddRegion("after", 2500, kRegionNoEnd);
  auto chunks = Chunks(Save(s, 1000, 1999));
  EXPECT_EQ(Find(chunks, "smpl")->Size, 36u);
  // With no loop written, the loop has no cue id either.
  EXPECT_EQ(s.Loop.CueId, -1);
  const TChunkInfo* cue = Find(chunks, "cue ");
  ASSERT_NE(cue, nullptr);
  EXPECT_EQ(U32At(*cue, 0), 1u);
  EXPECT_EQ(U32At(*cue, 4), 2u);    // region index 1 has cue id 2
  EXPECT_EQ(U32At(*cue, 8), 200u);  // relative to frame 1000
  // Frames 1000 to 1999 of mono 16-bit data are 1000 * 2 bytes.
  EXPECT_EQ(Find(chunks, "data")->Size, 2000u);
}

TEST(WAVWriter, HeadersOnlyCountTheFrames) {
  TWAVSample s(2, kSampleInt16, 11, true);
  std::string image = Save(s, 0, 10, kWAVHeadersOnly | kWAVNoMetadata);
  // The image stops after the headers, yet the sizes in it already count the 11 * 4 = 44 bytes of
  // frames that are to follow.
  EXPECT_EQ(image.size(), 44u);
  uint32_t riffSize, dataSize;
  std::memcpy(&riffSize, image.data() + 4, 4);
  std::memcpy(&dataSize, image.data() + 40, 4);
  EXPECT_EQ(dataSize, 44u);
  EXPECT_EQ(riffSize, 36u + 44u);
}

TEST(WAVWriter, ExtensibleFormatHeader) {
  TWaveFormatExtensible f{};
  // A frame is 2 * 4 = 8 bytes, so a second takes 48000 * 8 = 384000. At 32 bits the subformat is
  // float.
  SetWaveFormat(f.Format, WAVE_FORMAT_EXTENSIBLE, 48000, 2, 32);
  EXPECT_EQ(f.Format.ExtSize, 22);
  EXPECT_EQ(f.Format.BlockAlign, 8);
  EXPECT_EQ(f.Format.AvgBytesPerSec, 384000u);
  EXPECT_EQ(f.ValidBitsPerSample, 32);
  EXPECT_EQ(f.ChannelMask, 3u);
  EXPECT_EQ(std::memcmp(f.SubFormat, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, 16), 0);
  // The 18 bytes of the basic header and the 22 announced in ExtSize.
  EXPECT_EQ(WaveFormatSize(f.Format), 40u);
}

// ---- round trip -------------------------------------------------------------------------

TEST(WAVRoundTrip, DataAndMetadataComeBack) {
  TWAVSample s(2, kSampleInt16, 44100, true);
  test::FillPattern(s);
  s.SetLoop(1000, 20000);
  s.LoopType = 1;
  s.AddRegion("Intro", 0, 999);
  s.AddRegion("", 5000, kRegionNoEnd);
  // The returned index is kept because type, info and trigger note are set on the stored region.
  int down = s.AddRegion("Bar 2", 22050, kRegionNoEnd);
  s.Regions[down].RegionType = kRegionDownbeat;
  s.Regions[down].RegionInfo = "accent";
  int trig = s.AddRegion("Hit", 30000, 30999);
  s.Regions[trig].TriggerNote = 72;
  s.RootNote = 62;
  s.FineTune = 25;
  s.KeyLow = 10;
  s.KeyHigh = 100;
  s.VelLow = 5;
  s.VelHigh = 120;
  s.Tempo = 120;
  s.TempoSync = true;
  s.Title = "Caf\xC3\xA9";  // UTF-8, stored in the file's 8-bit code page
  s.Comment = "made in a test";
  s.Loop.RegionName = "Main loop";
  const std::string image = Save(s);

  TWAVSample r;
  ASSERT_EQ(Load(r, image), kWAVOk);
  EXPECT_EQ(r.Channels, 2);
  EXPECT_EQ(r.SampleType, kSampleInt16);
  EXPECT_EQ(r.SampleRate, 44100);
  ASSERT_EQ(r.Length, s.Length);
  EXPECT_EQ(std::memcmp(r.Data, s.Data, s.GetDataSize()), 0);
  // This flag says the data was taken over in its own format; after a 24-bit load, which converts,
  // it stays clear.
  EXPECT_TRUE(r.Flags & kSampleDirectFormat);
  EXPECT_TRUE(r.Flags & kSampleCueRead);
  EXPECT_TRUE(r.Flags & kSampleStrcRead);

  EXPECT_EQ(r.Loop.RegionStart, 1000);
  EXPECT_EQ(r.Loop.RegionEnd, 20000);
  EXPECT_EQ(r.Loop.RegionName, "Main loop");
  EXPECT_EQ(r.LoopType, 0);  // always written forward
  ASSERT_EQ(r.Regions.size(), s.Regions.size());
  // Comparing by index works because the regions were added in ascending order of start.
  for (size_t i = 0; i < s.Regions.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r.Regions[i].RegionStart, s.Regions[i].RegionStart);
    EXPECT_EQ(r.Regions[i].RegionEnd, s.Regions[i].RegionEnd);
    EXPECT_EQ(r.Regions[i].RegionName, s.Regions[i].RegionName);
    EXPECT_EQ(r.Regions[i].RegionInfo, s.Regions[i].RegionInfo);
    EXPECT_EQ(r.Regions[i].RegionType, s.Regions[i].RegionType);
    EXPECT_EQ(r.Regions[i].TriggerNote, s.Regions[i].TriggerNote);
  }
  EXPECT_EQ(r.RootNote, 62);
  EXPECT_NEAR(r.FineTune, 25, 1e-6);
  EXPECT_EQ(r.KeyLow, 10);
  EXPECT_EQ(r.KeyHigh, 100);
  EXPECT_EQ(r.VelLow, 5);
  EXPECT_EQ(r.VelHigh, 120);
  EXPECT_DOUBLE_EQ(r.Tempo, 120);
  EXPECT_TRUE(r.TempoSync);
  EXPECT_EQ(r.Title, s.Title);
  EXPECT_EQ(r.Comment, s.Comment);
}

TEST(WAVRoundTrip, NegativeFineTuneKeepsItsPitch) {
  TWAVSample s(1, kSampleInt16, 100, true);
  s.FineTune = -30;
  TWAVSample r;
  ASSERT_EQ(Load(r, Save(s)), kWAVOk);
  // "smpl" holds note 59 and 70 cents; the pitch is the same.
  EXPECT_EQ(r.RootNote, 59);
  // 59 + 70 / 100 equals the original 60 - 30 / 100.
  EXPECT_NEAR(r.RootNote + r.FineTune / 100, 59.7, 1e-6);
}

TEST(WAVRoundTrip, FloatData) {
  TWAVSample s(1, kSampleFloat32, 5, true);
  // 1.5 lies beyond full scale and must come back unclipped, since float data is stored byte for
  // byte.
  const float values[5] = {0.0f, 1.5f, -0.25f, 1e-6f, -1.0f};
  std::memcpy(s.Data, values, sizeof values);
  TWAVSample r;
  ASSERT_EQ(Load(r, Save(s)), kWAVOk);
  EXPECT_EQ(r.SampleType, kSampleFloat32);
  EXPECT_EQ(r.Channels, 1);
  ASSERT_EQ(r.Length, 5);
  EXPECT_EQ(std::memcmp(r.Data, values, sizeof values), 0);
}

TEST(WAVRoundTrip, StrcGivesSliceMarkersWhenAsked) {
  TWAVSample s(1, kSampleInt16, 88200, true);
  s.AddRegion("", 1000, kRegionNoEnd);
  s.AddRegion("", 30000, kRegionNoEnd);
  const std::string image = Save(s);
  // The cue points would replace the slices: regions are not loaded here.
  TWAVSample r;
  r.LoadSlices = true;
  r.LoadRegions = false;
  ASSERT_EQ(Load(r, image), kWAVOk);
  // Tempo 0 written: none known, so only the numbered starts come back.
  ASSERT_EQ(r.Regions.size(), 2u);
  EXPECT_EQ(r.Regions[0].RegionStart, 1000);
  EXPECT_EQ(r.Regions[1].RegionStart, 30000);

  s.Tempo = 120;  // a bar is 88200 frames: one grid point at 0
  TWAVSample r2;
  r2.LoadSlices = true;
  r2.LoadRegions = false;
  ASSERT_EQ(Load(r2, Save(s)), kWAVOk);
  // The grid point joins the starts at 1000 and 30000, and being at 0 it comes first.
  ASSERT_EQ(r2.Regions.size(), 3u);
  EXPECT_EQ(r2.Regions[0].RegionStart, 0);
}

// ---- reading ----------------------------------------------------------------------------

std::vector<uint8_t> Data24(std::initializer_list<int32_t> values) {
  TBytes b;
  // Low byte first, three bytes a value. The masks work for negative numbers as well: -1 becomes
  // FF FF FF.
  for (int32_t v : values) b.U8(v & 0xFF).U8((v >> 8) & 0xFF).U8((v >> 16) & 0xFF);
  return b.B;
}

TEST(WAVReader, TwentyFourBitBecomesFloatOr16Bit) {
  const std::vector<int32_t> values = {0, 1, -1, 0x7FFFFF, -0x800000, 0x123456};
  TWavImage img;
  img.Chunk("fmt ", test::FmtChunk(1, 2, 48000, 24));
  img.Chunk("data", Data24({0, 1, -1, 0x7FFFFF, -0x800000, 0x123456}));
  TWAVSample s;
  ASSERT_EQ(Load(s, img.Bytes()), kWAVOk);
  EXPECT_EQ(s.SampleType, kSampleFloat32);
  EXPECT_EQ(s.Channels, 2);
  EXPECT_EQ(s.SampleRate, 48000);
  ASSERT_EQ(s.Length, 3);
  for (size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(reinterpret_cast<float*>(s.Data)[i], static_cast<float>(values[i] / 8388608.0)) << i;
  EXPECT_FALSE(s.Flags & kSampleDirectFormat);

  // With float not allowed, the same image has to be converted to 16 bits.
  AllowedSampleTypes = 1u << kSampleInt16;
  ASSERT_EQ(Load(s, img.Bytes()), kWAVOk);
  AllowedSampleTypes = 3;
  EXPECT_EQ(s.SampleType, kSampleInt16);
  // The upper 16 of the 24 bits are kept without rounding: 0x123456 becomes 0x1234, 1 becomes 0
  // and -1 stays -1.
  const int16_t upper[6] = {0, 0, -1, 0x7FFF, -0x8000, 0x1234};
  EXPECT_EQ(std::memcmp(s.Data, upper, sizeof upper), 0);
}

TEST(WAVReader, Extensible24BitLoads) {
  TWavImage img;
  // The extensible tag says nothing about the encoding, so the reader has to take PCM from the
  // subformat.
  img.Chunk("fmt ", test::FmtChunk(WAVE_FORMAT_EXTENSIBLE, 1, 44100, 24, 0, KSDATAFORMAT_SUBTYPE_PCM));
  img.Chunk("data", Data24({0x400000, -0x400000}));
  TWAVSample s;
  ASSERT_EQ(Load(s, img.Bytes()), kWAVOk);
  EXPECT_EQ(s.SampleType, kSampleFloat32);
  ASSERT_EQ(s.Length, 2);
  // 0x400000 / 2^23 = 0.5.
  EXPECT_EQ(s.GetValue(0, 0), 0.5f);
  EXPECT_EQ(s.GetValue(1, 0), -0.5f);
}

TEST(WAVReader, ThirtyTwoBitPCMThatHoldsFloats) {
  struct Case {
    std::vector<float> values;  // stored as the data's bytes
    std::vector<float> expected;
  } cases[] = {
      // Floats scaled to 16 bits: divided by 32768.
      {{16384.0f, -32768.0f, 100.0f}, {0.5f, -1.0f, 100.0f / 32768}},
  };
  for (const Case& c : cases) {
    TWavImage img;
    // The header claims 32-bit integers, so only the values themselves can show that the data is
    // really float.
    img.Chunk("fmt ", test::FmtChunk(1, 1, 44100, 32));
    TBytes data;
    for (float v : c.values) data.F32(v);
    img.Chunk("data", data.B);
    TWAVSample s;
    ASSERT_EQ(Load(s, img.Bytes()), kWAVOk);
    ASSERT_EQ(s.SampleType, kSampleFloat32);
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_FLOAT_EQ(s.GetValue(int32_t(i), 0), c.expected[i]);
  }
  // Real integers: some value read as a float is beyond 131072.
  TWavImage img;
  img.Chunk("fmt ", test::FmtChunk(1, 1, 44100, 32));
  img.Chunk("data", TBytes().I32(0x49000000).I32(-0x80000000LL).B);  // 0x49000000 reads as 524288.0f
  TWAVSample s;
  ASSERT_EQ(Load(s, img.Bytes()), kWAVOk);
  // Integers are scaled by 2^31.
  EXPECT_EQ(s.GetValue(0, 0), 0x49000000 / 2147483648.0f);
  // These bits read as a float are just negative zero, so it is the first value that marks the
  // data as integers.
  EXPECT_EQ(s.GetValue(1, 0), -1.0f);
}

TEST(WAVReader, RiffSizeVariantsReadToTheEnd) {
  // Both sizes claim more than the image holds, so the reader must be bounded by the bytes it was
  // given.
  for (int64_t riffSize : {int64_t{0xFFFFFFF8}, int64_t{1000000}}) {
    TWavImage img;
    img.Chunk("fmt ", test::FmtChunk(1, 1, 44100, 16));
    img.Chunk("data", TBytes().U16(5).U16(6).B);
    img.Chunk("smpl", TBytes().U32(0).U32(0).U32(22675).U32(48).U32(0).U32(0).U32(0).U32(0).U32(0).B);
    TWAVSample s;
    ASSERT_EQ(Load(s, img.Bytes(riffSize)), kWAVOk);
    EXPECT_EQ(s.Length, 2);
    // "smpl" comes after the data, so a root note of 48 shows that reading went on past it.
    EXPECT_EQ(s.RootNote, 48) << riffSize;
  }
}

TEST(WAVReader, ResultCodes) {
  TWAVSample s;
  // The length is passed explicitly because the text contains zero bytes. The RIFF tag is right
  // and only the form type is wrong.
  EXPECT_EQ(Load(s, std::string("RIFF\0\0\0\0WAVX", 12)), kWAVNotWave);
  EXPECT_EQ(Load(s, std::string("RIF")), kWAVNotWave);
  TWavImage noData;
  noData.Chunk("fmt ", test::FmtChunk(1, 1, 44100, 16));
  EXPECT_EQ(Load(s, noData.Bytes()), kWAVNotWave);
  TWavImage dataFirst;
  // Without a format read beforehand, the data cannot be interpreted.
  dataFirst.Chunk("data", {1, 2});
  dataFirst.Chunk("fmt ", test::FmtChunk(1, 1, 44100, 16));
  EXPECT_EQ(Load(s, dataFirst.Bytes()), kWAVNotWave);
  TWavImage eightBit;
  eightBit.Chunk("fmt ", test::FmtChunk(1, 1, 44100, 8));
  eightBit.Chunk("data", {1, 255});
  EXPECT_EQ(Load(s, eightBit.Bytes()), kWAVOk);  // unsigned 8-bit values become 16-bit ones
  ASSERT_EQ(s.Length, 2);
  // Unsigned 8-bit data is centred on 128: (1 - 128) * 256 = -127 * 256.
  EXPECT_EQ(reinterpret_cast<int16_t*>(s.Data)[0], -127 * 256);
  EXPECT_EQ(reinterpret_cast<int16_t*>(s.Data)[1], 127 * 256);
  TWavImage unknown;
  unknown.Chunk("fmt ", test::FmtChunk(0x1234, 1, 44100, 4, 1));
  unknown.Chunk("data", {1, 2});
  EXPECT_EQ(Load(s, unknown.Bytes()), kWAVCannotConvert);  // no codec takes the format
  TParseWAV parser(&s, WAVChunkHandler);
  EXPECT_EQ(parser.ParseBuffer("x", 0), kWAVEmptyImage);
  EXPECT_EQ(LoadWAVFile(s, "/nonexistent/file.wav"), kWAVCannotOpen);
  test::TTempDir dir;
  test::WriteFile(dir.File("empty.wav"), {});
  // The empty file can be opened, but there is nothing to map, hence a code of its own.
  EXPECT_EQ(LoadWAVFile(s, dir.File("empty.wav")), kWAVCannotMap);
}

TEST(WAVReader, CueLabelsAndPurposes) {
  TWavImage img;
  img.Chunk("fmt ", test::FmtChunk(1, 1, 44100, 16));
  img.Chunk("data", std::vector<uint8_t>(2000, 0));
  TBytes cue;
  cue.U32(2);
  // A cue point is 24 bytes: its id, a position, the chunk it refers to, two offsets and the frame
  // within the data. Labels and lengths in "adtl" refer to it by id.
  cue.U32(7).U32(100).Id("data").U32(0).U32(0).U32(100);
  cue.U32(9).U32(300).Id("data").U32(0).U32(0).U32(300);
  img.Chunk("cue ", cue.B);
  TWavImage adtl;
  adtl.Chunk("labl", TBytes().U32(7).Text("One").U8(0).B);
  adtl.Chunk("labl", TBytes().U32(9).Text("Two").U8(0).B);
  // A length of 0 makes this a marker without an end.
  adtl.Chunk("ltxt", TBytes().U32(7).U32(0).Id("dwnb").U32(0).U32(0).B);
  // A purpose that is not recognized falls back to a plain beat, but its length is still used: 300
  // + 50 - 1 = 349.
  adtl.Chunk("ltxt", TBytes().U32(9).U32(50).Id("zzzz").U32(0).U32(0).B);
  img.List("adtl", adtl);
  TWAVSample s;
  ASSERT_EQ(Load(s, img.Bytes()), kWAVOk);
  ASSERT_EQ(s.Regions.size(), 2u);
  EXPECT_EQ(s.Regions[0].RegionName, "One");
  EXPECT_EQ(s.Regions[0].RegionType, kRegionDownbeat);
  EXPECT_EQ(s.Regions[0].RegionEnd, kRegionNoEnd);
  EXPECT_EQ(s.Regions[1].RegionName, "Two");
  EXPECT_EQ(s.Regions[1].RegionType, kRegionBeat);
  EXPECT_EQ(s.Regions[1].RegionEnd, 349);

  TWAVSample noRegions;
  noRegions.LoadRegions = false;
  ASSERT_EQ(Load(noRegions, img.Bytes()), kWAVOk);
  EXPECT_TRUE(noRegions.Regions.empty());
  // The flag is set even though the regions were skipped, so it tells that cue points were
  // present, not that they were kept.
  EXPECT_TRUE(noRegions.Flags & kSampleCueRead);
}

TEST(WAVReader, InstAfterSmpl) {
  struct Case {
    uint32_t fraction;
    int32_t rootNote;
    double fineTune;
  } cases[] = {{0, 64, -12}, {0x80000000u, 50, 50}};
  // Root note and tuning from "inst" win only if "smpl" has no fraction. Otherwise "smpl" stays:
  // 0x80000000 is half a semitone, so note 50 plus 50 cents. Key and velocity ranges come from
  // "inst" in both cases.
  for (const Case& c : cases) {
    TWavImage img;
    img.Chunk("fmt ", test::FmtChunk(1, 1, 44100, 16));
    img.Chunk("data", {0, 0});
    img.Chunk("smpl", TBytes().U32(0).U32(0).U32(0).U32(50).U32(c.fraction).U32(0).U32(0).U32(0).U32(0).B);
    img.Chunk("inst", {64, static_cast<uint8_t>(-12), 0, 1, 2, 3, 4});
    TWAVSample s;
    ASSERT_EQ(Load(s, img.Bytes()), kWAVOk);
    EXPECT_EQ(s.RootNote, c.rootNote);
    EXPECT_DOUBLE_EQ(s.FineTune, c.fineTune);
    EXPECT_EQ(s.KeyLow, 1);
    EXPECT_EQ(s.VelHigh, 4);
  }
  // A root note beyond the MIDI notes is held as the "smpl" reader holds its own.
  for (uint8_t note : {127, 128, 255}) {
    TWavImage img;
    img.Chunk("fmt ", test::FmtChunk(1, 1, 44100, 16));
    img.Chunk("data", {0, 0});
    img.Chunk("inst", {note, 5, 0, 0, 127, 1, 127});
    TWAVSample s;
    ASSERT_EQ(Load(s, img.Bytes()), kWAVOk);
    // 127 is the last valid note; anything above falls back to 60.
    EXPECT_EQ(s.RootNote, note <= 127 ? note : 60) << int(note);
  }
}

TEST(WAVReader, AHundredThousandCuePointsLoadSorted) {
  constexpr uint32_t kPoints = 100000;
  TWavImage img;
  img.Chunk("fmt ", test::FmtChunk(1, 1, 44100, 16));
  img.Chunk("data", std::vector<uint8_t>(2 * 200000, 0));
  TBytes cue;
  cue.U32(kPoints);
  // Positions in a scrambled order, every hundredth one twice (a duplicate marker).
  for (uint32_t i = 0; i < kPoints; ++i) {
    // 7919 and 199999 share no factor, so the positions are distinct, and each lies within the
    // 200000 frames.
    const uint32_t position = (i * 7919u) % 199999u;
    cue.U32(i).U32(position).Id("data").U32(0).U32(0).U32(position);
  }
  std::vector<uint8_t> chunk = cue.B;
  // Skips the 4-byte count and the point's 4-byte id, then copies the next point's position over
  // this one. The frame field at the end stays different, so the expected merging rests on the
  // position field.
  for (uint32_t i = 0; i < kPoints; i += 100) std::memcpy(chunk.data() + 4 + 24 * i + 4, chunk.data() + 4 + 24 * (i + 1) + 4, 4);
  img.Chunk("cue ", chunk);
  TWAVSample s;
  ASSERT_EQ(Load(s, img.Bytes()), kWAVOk);
  // Markers at the same position become one region: 100000 - 1000 = 99000.
  EXPECT_EQ(s.Regions.size(), kPoints - kPoints / 100);
  for (size_t i = 1; i < s.Regions.size(); ++i)
    ASSERT_LT(s.Regions[i - 1].RegionStart, s.Regions[i].RegionStart) << i;
}

TEST(WAVReader, AcidBeatsWaitForTheData) {
  TWavImage img;
  img.Chunk("fmt ", test::FmtChunk(1, 1, 44100, 16));
  TBytes acid;
  // The tempo field is 0, so the tempo has to be worked out from the 4 beats.
  acid.U32(0).U16(60).U16(0x80).F32(0).U32(4).U16(4).U16(4).F32(0);
  img.Chunk("acid", acid.B);  // before the data: 4 beats over a length not known yet
  img.Chunk("data", std::vector<uint8_t>(88200 * 2, 0));
  TWAVSample s;
  ASSERT_EQ(Load(s, img.Bytes()), kWAVOk);
  // 88200 frames last 2 seconds, and 4 beats in 2 seconds make 120 BPM.
  EXPECT_DOUBLE_EQ(s.Tempo, 120);
  EXPECT_TRUE(s.TempoSync);
  ReadSampleTempo = false;
  ASSERT_EQ(Load(s, img.Bytes()), kWAVOk);
  ReadSampleTempo = true;
  // With tempo reading switched off, the same chunk has no effect on the sample's sync setting.
  EXPECT_FALSE(s.TempoSync);
}

TEST(WAVReader, MetadataOnlyTakesNoFrames) {
  TWAVSample s(2, kSampleInt16, 100, true);
  s.Title = "meta";
  std::string image = Save(s);
  TWAVSample r;
  TParseWAV parser(&r, WAVChunkHandler);
  parser.MetadataOnly = true;
  parser.ParseBuffer(image.data(), static_cast<int64_t>(image.size()));
  EXPECT_EQ(r.Length, 0);
  // The title is written after the data, so the parser has to step over the frames and go on, not
  // stop there.
  EXPECT_EQ(r.Title, "meta");
}

}  // namespace
}  // namespace kw
