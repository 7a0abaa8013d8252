// The offline renderer end to end in one process: a small mixer whose slots make known
// signals, rendered to WAV, MP3, Ogg and MIDI files that outside tools read back.
#include "engine/OfflineRender.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "audio/LameEnc.h"
#include "audio/SoundProcs.h"
#include "audio/WAVFiles.h"
#include "core/EngineState.h"
#include "core/QmLibrary.h"
#include "core/UserQuestions.h"
#include "engine/ChanList.h"
#include "engine/EngineServices.h"
#include "engine/ExPlugin.h"
#include "engine/HostMidiOut.h"
#include "engine/RenderSession.h"
#include "platform/MessageBox.h"
#include "engine/TrackRecording.h"
#include "engine/RenderFixture.h"
#include "song/ModelSwitches.h"
#include "song/ProjectSettings.h"
#include "support/ForeignTools.h"
#include "support/ScriptedMsgBox.h"
#include "support/TempDir.h"

namespace kw {
namespace {

using test::RenderFixture;
using test::TGainSlot;

// A slot whose output is a function of the frame position (its input is ignored); onBlock
// runs for each sub-block it makes.
class TSignalSlot : public TGainSlot {
 public:
  explicit TSignalSlot(std::function<float(int64_t frame, int channel)> signal) : TGainSlot(1.0f), Signal(std::move(signal)) {}
  // The value depends on the absolute frame alone, so the signal is the same however the mixer
  // cuts its blocks. BlockStartPos passes through uint32_t before it is widened, which keeps a
  // position with its top bit set positive.
  void Process(const float*, float* out, int32_t frames) override {
    // An empty std::function would throw when called. The hook runs before the samples are made,
    // so what it changes already holds for this block.
    if (OnBlock) OnBlock();
    for (int32_t i = 0; i < frames; ++i)
      for (int c = 0; c < 2; ++c) out[2 * i + c] = Signal(int64_t(uint32_t(BlockStartPos)) + i, c);
  }
  std::function<float(int64_t, int)> Signal;
  std::function<void()> OnBlock;
};

// A file that cannot be opened gives an empty vector rather than an error.
std::vector<uint8_t> ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A RIFF walker of our own in Python: every chunk's id and size (LIST with its type), the
// padding of odd chunks and the RIFF size checked; "ok" last when the file adds up.
const char* const kRiffWalker = R"PY(
import struct, sys
d = open(sys.argv[1], 'rb').read()
assert d[:4] == b'RIFF' and d[8:12] == b'WAVE', 'no RIFF/WAVE'
assert struct.unpack('<I', d[4:8])[0] == len(d) - 8, 'RIFF size'
p = 12
while p < len(d):
    cid = d[p:p+4].decode('latin-1'); size = struct.unpack('<I', d[p+4:p+8])[0]
    extra = ' ' + d[p+8:p+12].decode('latin-1') if cid == 'LIST' else ''
    print(cid + extra, size)
    if cid == 'LIST':
        q = p + 12
        while q < p + 8 + size:
            sid = d[q:q+4].decode('latin-1'); ssize = struct.unpack('<I', d[q+4:q+8])[0]
            print(' ', sid, ssize, d[q+8:q+8+ssize].split(b'\0')[0].decode('latin-1') if sid[0] == 'I' else '')
            q += 8 + ssize + (ssize & 1)
    p += 8 + size + (size & 1)
assert p == len(d), 'chunks overrun the file'
print('ok')
)PY";

// The frequency of a tone file as sox reads it: its samples as text, the rising zero
// crossings of the left channel (through +-0.1, so that coding noise adds none) counted.
double ToneFrequency(const std::string& file) {
  // With n rising crossings there are n - 1 whole periods between the first and the last, so
  // partial periods at either end do not count. At 44100 Hz a 440 Hz tone rises about every 100.2
  // frames. Fewer than two crossings print 0.
  const char* script = R"PY(
import subprocess, sys
out = subprocess.run(['sox', sys.argv[1], '-t', 'dat', '-'], capture_output=True, text=True).stdout.split('\n')
v = [float(l.split()[1]) for l in out if l and not l.startswith(';')]
rate = float(subprocess.run(['soxi', '-r', sys.argv[1]], capture_output=True, text=True).stdout)
ups, low = [], False
for i, x in enumerate(v):
    if x < -0.1: low = True
    elif x > 0.1 and low: ups.append(i); low = False
print((len(ups) - 1) * rate / (ups[-1] - ups[0]) if len(ups) > 1 else 0)
)PY";
  // Text without a number becomes 0, so a script that fails also fails the comparison with 440.
  return std::atof(test::RunPython(script, {file}).c_str());
}

// The system message box's texts (the cannot-create-file box goes there).
std::string gSystemBoxes;
// Answers OK at once, so no render waits for a click. The texts pile up until a test clears them.
int32_t RecordSystemBox(const std::string& caption, const std::string& body, uint32_t) {
  gSystemBoxes += caption + "|" + body + "\n";
  return IDOK;
}

class OfflineRender : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    SetTempo(120.0, false);  // one bar: 2 s, 88200 frames
  }
  void TearDown() override {
    // FXTracks outlives the test, and track names go into the file names of split renders; a name
    // left here would change the files of a later test.
    for (TFXTrack& t : FXTracks) t.Name.clear();
    RenderFixture::TearDown();
  }
  std::string Target(const std::string& name) const { return Dir.File(name); }
  // The slot's ownership passes to the mixer; the reference lets a test attach OnBlock afterwards.
  // The downcast relies on LoadSlot returning the very slot it was given.
  TSignalSlot& Signal(int32_t track, std::function<float(int64_t, int)> f) {
    auto slot = std::make_unique<TSignalSlot>(std::move(f));
    return static_cast<TSignalSlot&>(LoadSlot(track, 0, std::move(slot)));
  }
  TRenderChoices Choices(const std::string& file) const {
    TRenderChoices c = DefaultRenderChoices(Target(file), 1);
    // With tail mode 0 the file is as long as the song range, one bar give or take a frame, which
    // the length checks below build on.
    c.TailMode = 0;
    return c;
  }
  // A tick need not be a whole number of samples. With 96 ticks a beat it is 22050 / 96 =
  // 229.6875, and 384 ticks make 88200, so only the product is rounded.
  static int32_t BarFrames() { return static_cast<int32_t>(std::lround(TicksPerBar * SamplesPerTick)); }
  static std::string Soxi(const char* flag, const std::string& file) {
    std::string out = test::ToolOutput({"soxi", flag, file}, nullptr, false);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    // The line end is gone by now, so the answer compares equal to a bare string such as "44100".
    return out;
  }
  test::TTempDir Dir;
  test::TScriptedMsgBox Boxes;
};

TEST_F(OfflineRender, MasterToWAVInEachDepthIsReadBySoxWithItsSamplesConverted) {
  // The values 1.5 and -1.5 lie beyond full scale and must clip instead of wrapping. Both ends
  // clip to the same magnitude, so the lower one is -32767 and not -32768. At 24 bits, 1.0 becomes
  // 2^23 - 1 = 8388607. The float case compares with 0.3f directly and leaves FirstSample unused.
  struct TCase {
    int32_t Format;
    float Value;
    const char* Bits;
    const char* Encoding;
    int64_t FirstSample;  // the left sample of the first frame, as an integer of the depth
  } cases[] = {{0, 1.5f, "16", "Signed Integer PCM", 32767}, {0, -1.5f, "16", "Signed Integer PCM", -32767},
               {1, 1.0f, "24", "Signed Integer PCM", 8388607}, {2, 0.3f, "32", "Floating Point PCM", 0}};
  for (const TCase& k : cases) {
    const float v = k.Value;
    Signal(0, [v](int64_t, int) { return v; });
    TRenderChoices c = Choices("depth.wav");
    c.WAVFormat = k.Format;
    ASSERT_TRUE(RunRender(c)) << k.Format;
    const std::string file = Target("depth.wav");
    EXPECT_EQ(Soxi("-b", file), k.Bits);
    EXPECT_EQ(Soxi("-r", file), "44100");
    EXPECT_EQ(Soxi("-c", file), "2");
    EXPECT_EQ(Soxi("-e", file), k.Encoding);
    EXPECT_EQ(Soxi("-s", file), std::to_string(RenderedFrames));
    EXPECT_NEAR(RenderedFrames, BarFrames(), 1);
    const std::vector<uint8_t> d = ReadAll(file);
    // The samples start at byte 44 and the widest one read below takes four bytes, up to byte 47.
    ASSERT_GT(d.size(), 48u);
    if (k.Format == 0) {
      int16_t s;
      std::memcpy(&s, &d[44], 2);
      EXPECT_EQ(s, k.FirstSample);
    } else if (k.Format == 1) {
      // Three bytes, lowest first, are joined and moved up so that bit 23 lands on the sign bit;
      // the shift back then extends the sign. FF FF 7F gives 8388607.
      const int32_t s = (d[44] | d[45] << 8 | d[46] << 16) << 8 >> 8;
      EXPECT_EQ(s, k.FirstSample);
    } else {
      float f;
      std::memcpy(&f, &d[44], 4);
      EXPECT_EQ(f, 0.3f);  // the float file holds exactly what the engine made
    }
  }
  EXPECT_FALSE(RenderingToFile);
  EXPECT_TRUE(Boxes.Shown.empty());
}

TEST_F(OfflineRender, RenderedWAVChunksAreWhatOutsideReadersFind) {
  Signal(0, [](int64_t f, int) { return 0.5f * std::sin(2 * M_PI * 440.0 * f / 44100.0); });
  ProjectSettings.Title = "Song";
  ProjectSettings.Author = "Me";
  SongMarkers.push_back({96, 0, "Verse"});  // a song marker becomes a slice marker
  SetWAVInfoDefaults("", "", "Veldane test");
  TRenderChoices c = Choices("chunks.wav");
  c.Acidized = true;
  ASSERT_TRUE(RunRender(c));
  const std::string file = Target("chunks.wav");
  const std::string info = test::ToolOutput({"sndfile-info", file});
  for (const char* id : {"smpl", "acid", "cue ", "LIST", "INAM", "ISFT"})
    EXPECT_NE(info.find(id), std::string::npos) << id << "\n" << info;
  int code = -1;
  const std::string walk = test::RunPython(kRiffWalker, {file}, &code);
  ASSERT_EQ(code, 0) << walk;
  // 36 bytes of fixed fields and one loop of 24 bytes.
  EXPECT_NE(walk.find("smpl 60"), std::string::npos) << walk;
  EXPECT_NE(walk.find("acid 24"), std::string::npos) << walk;
  // Text sizes include the closing zero: "Song" takes 5 bytes and "Me" takes 3.
  EXPECT_NE(walk.find("  INAM 5 Song"), std::string::npos) << walk;
  EXPECT_NE(walk.find("  IART 3 Me"), std::string::npos) << walk;
  EXPECT_NE(walk.find("  ISFT"), std::string::npos) << walk;
  EXPECT_EQ(walk.find("strc"), std::string::npos) << walk;  // no "beat" marker
  // The id itself ends in a space, hence two before the number. 28 is a count of 4 bytes and one
  // cue point of 24.
  EXPECT_NE(walk.find("cue  28"), std::string::npos) << walk;
  EXPECT_NE(walk.find("LIST adtl"), std::string::npos) << walk;
  EXPECT_NE(walk.find("labl 10"), std::string::npos) << walk;  // the cue id, then "Verse" 
  // The loop of "smpl": period 22676 ns, unity note 60, cue 0x20000, type 0x400, end.
  const std::vector<uint8_t> d = ReadAll(file);
  const size_t at = std::search(d.begin(), d.end(), std::begin("smpl"), std::end("smpl") - 1) - d.begin() + 8;
  uint32_t v[15];
  std::memcpy(v, &d[at], 60);
  // One sample lasts 1,000,000,000 / 44100 = 22675.7 ns, rounded to 22676.
  EXPECT_EQ(v[2], 22676u);
  EXPECT_EQ(v[3], 60u);
  EXPECT_EQ(v[7], 1u);
  EXPECT_EQ(v[9], 0x20000u);
  EXPECT_EQ(v[10], 0x400u);
  // The loop's end names the last frame played, not the one after it, so it is one less than the
  // length.
  EXPECT_EQ(v[12], static_cast<uint32_t>(RenderedSongFrames - 1));
  EXPECT_NEAR(ToneFrequency(file), 440, 1);
  // ProjectSettings is global; without this, later renders would carry the title and author too.
  ProjectSettings.Title.clear();
  ProjectSettings.Author.clear();
}

TEST_F(OfflineRender, SplitTracksNameEqualNamesApartAndASilentTrackLeavesNoFile) {
  FXTracks[1].Name = FXTracks[2].Name = "Lead";
  FXTracks[3].Name = "Quiet";
  Signal(1, [](int64_t, int) { return 0.25f; });
  Signal(2, [](int64_t, int) { return 0.5f; });
  TRenderChoices c = Choices("song.wav");
  c.SplitTracks = true;
  ASSERT_TRUE(RunRender(c));
  EXPECT_TRUE(std::filesystem::exists(Target("song_Lead.wav")));
  EXPECT_TRUE(std::filesystem::exists(Target("song_Lead_2.wav")));
  EXPECT_TRUE(std::filesystem::exists(Target("song_Master.wav")));
  EXPECT_FALSE(std::filesystem::exists(Target("song_Quiet.wav")));
  // When splitting, the chosen name only supplies the folder and the prefix.
  EXPECT_FALSE(std::filesystem::exists(Target("song.wav")));
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(Dir.Path())) files += e.path().extension() == ".wav";
  EXPECT_TRUE(std::filesystem::exists(Target("song_Current.wav")));  // the selected track's output
  // Two Leads, Master and Current. The count catches a stem of some other silent track, which the
  // checks by name would miss.
  EXPECT_EQ(files, 4);
  EXPECT_EQ(Soxi("-s", Target("song_Lead_2.wav")), std::to_string(RenderedFrames));
  // The list remembers the names given out, so the order of these calls matters: "a/b" loses its
  // slash and takes "ab", after which "A/B" collides with it and gets the suffix.
  std::vector<std::string> taken;
  EXPECT_EQ(SplitTrackFileName("x", "a/b", taken), "x_ab");
  EXPECT_EQ(SplitTrackFileName("x", "A/B", taken), "x_AB_2");  // names compare without case
  EXPECT_EQ(SplitTrackFileName("x", "..", taken), "x_Forbidden filename");
}

// The float frames of a WAV file's data chunk.
std::vector<float> DataFloats(const std::string& file) {
  const std::vector<uint8_t> d = ReadAll(file);
  // The first 12 bytes are the RIFF header. The loop goes on only while a whole chunk header of 8
  // bytes is left, so a file cut short ends the search.
  for (size_t p = 12; p + 8 <= d.size();) {
    uint32_t size;
    std::memcpy(&size, &d[p + 4], 4);
    if (std::memcmp(&d[p], "data", 4) == 0) {
      // The size in the header is held to the bytes really there, so a wrong size cannot make the
      // copy run past the buffer.
      std::vector<float> out(std::min<size_t>(size, d.size() - p - 8) / 4);
      std::memcpy(out.data(), &d[p + 8], out.size() * 4);
      return out;
    }
    // Chunks start on even offsets: a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
    p += 8 + size + (size & 1);
  }
  return {};
}

TEST_F(OfflineRender, ThreadedSplitStemsEachHoldOnlyTheirOwnTrack) {
  // Two tracks in units of their own, so that two workers write their stems at once.
  Signal(1, [](int64_t, int) { return 0.25f; });
  Signal(2, [](int64_t, int) { return -0.5f; });
  FXTracks[1].Name = "Up";
  FXTracks[2].Name = "Down";
  FXTracks[1].AllowThreaded = FXTracks[2].AllowThreaded = 1;
  // Must be set before the map is rebuilt below, like the tracks' own flags. The inner block gives
  // the mixer lock back before any render starts.
  ThreadedMixing = true;
  {
    TMixerLockScope lock;
    RebuildMixerThreadingMap();
  }
  // Without layers or a second worker the mixing would not be threaded and the test would prove
  // nothing.
  ASSERT_FALSE(MixerLayers.empty());
  ASSERT_GT(WorkerRendererCount(), 1) << "two workers are needed";
  TRenderChoices c = Choices("stem.wav");
  c.SplitTracks = true;
  c.WAVFormat = 2;
  // A mix-up between workers depends on timing and may not show in a single run.
  for (int run = 0; run < 4; ++run) {
    ASSERT_TRUE(RunRender(c)) << run;
    const std::vector<float> up = DataFloats(Target("stem_Up.wav"));
    const std::vector<float> down = DataFloats(Target("stem_Down.wav"));
    ASSERT_EQ(up.size(), size_t(RenderedFrames) * 2) << run;
    ASSERT_EQ(down.size(), up.size()) << run;
    // The track's gains scale both alike; a stem holds one value from its first sample on.
    ASSERT_GT(up[0], 0.0f);
    // The signals are 0.25 and -0.5, so whatever gain both share, the second is -2 times the
    // first.
    EXPECT_NEAR(down[0], -2 * up[0], 1e-6f);
    size_t foreign = 0;
    // Each signal is constant, so a sample unlike its stem's first one must have come from
    // elsewhere.
    for (size_t i = 0; i < up.size(); ++i) foreign += (up[i] != up[0]) + (down[i] != down[0]);
    EXPECT_EQ(foreign, 0u) << "run " << run;
    // Removed so that the next run cannot read a stem left by this one.
    for (const auto& e : std::filesystem::directory_iterator(Dir.Path())) std::filesystem::remove(e.path());
  }
  ThreadedMixing = false;
}

TEST_F(OfflineRender, ArmedTracksRenderEachToItsOwnUniqueFileAndAreUnarmed) {
  Signal(5, [](int64_t, int) { return 0.25f; });
  FXTracks[5].Armed = 1;
  FXTracks[5].ArmedFileName = Target("vox.wav");
  // The armed name is already occupied, so the recording has to go to "vox_2.wav".
  std::ofstream(Target("vox.wav")) << "taken";
  AutoUnarm = true;
  TRenderChoices c = Choices("ignored.wav");
  c.ArmedTracks = true;
  c.WAVFormat = 1;
  ASSERT_TRUE(RunRender(c));
  AutoUnarm = false;
  EXPECT_EQ(FXTracks[5].Armed, 0);
  FXTracks[5].ArmedFileName.clear();
  EXPECT_FALSE(std::filesystem::exists(Target("ignored.wav")));  // no master file in this mode
  // An armed track takes its depth from the render choices: format 1 is 24 bits.
  EXPECT_EQ(Soxi("-b", Target("vox_2.wav")), "24");
  EXPECT_EQ(Soxi("-s", Target("vox_2.wav")), std::to_string(RenderedFrames));
  int code = -1;
  const std::string walk = test::RunPython(kRiffWalker, {Target("vox_2.wav")}, &code);
  EXPECT_EQ(code, 0) << walk;
  EXPECT_EQ(walk.find("acid"), std::string::npos) << walk;  // no tempo chunk for a render
}

TEST_F(OfflineRender, TrimmedDelayStartsTheFileLaterAndRunsItLonger) {
  // The master's signal counts frames; 512 frames of delay to compensate.
  Signal(0, [](int64_t f, int) { return static_cast<float>(f) / 1048576.0f; });
  // Turns 512 frames into milliseconds, about 11.61.
  FXTracks[0].DelayMs = 512 * 1000.0f / 44100.0f;
  TRenderChoices c = Choices("pdc.wav");
  c.WAVFormat = 2;
  c.TrimPDC = true;
  ASSERT_TRUE(RunRender(c));
  FXTracks[0].DelayMs = 0;
  const std::vector<uint8_t> d = ReadAll(Target("pdc.wav"));
  float first;
  std::memcpy(&first, &d[44], 4);
  // The first frame kept is number 512. Dividing by 2^20, a power of two, loses nothing in a
  // float, so the values can be compared exactly.
  EXPECT_EQ(first, 512.0f / 1048576.0f);
  EXPECT_EQ(Soxi("-s", Target("pdc.wav")), std::to_string(RenderedFrames));
  EXPECT_NEAR(RenderedFrames, BarFrames(), 1);  // 512 fewer at the start, 512 more after the end
}

TEST_F(OfflineRender, TailModesWrapHoldsOnePassOfTheRange) {
  Signal(0, [](int64_t, int) { return 0.1f; });
  TRenderChoices c = Choices("wrap.wav");
  c.TailMode = 2;
  ASSERT_TRUE(RunRender(c));
  EXPECT_NEAR(RenderedFrames, BarFrames(), 1);
  c.TailMode = 1;  // leave: until the song stopped and no voice sounds
  ASSERT_TRUE(RunRender(c));
  // Only a lower bound: the remainder lasts until the song has stopped, which this test does not
  // fix to a frame.
  EXPECT_GE(RenderedFrames, BarFrames() - 1);
}

TEST_F(OfflineRender, SliceMarkerChunksFollowTheMarkerCount) {
  // Makes the chunks without a render: markers, frame counts and session are filled in by hand and
  // the bytes go to memory. The markers are settled first because the base note found there is
  // used by the writer. Only Session.Choices is reset at the end, so BaseNote can still be read
  // after the call.
  auto chunks = [](int32_t markers) {
    SliceMarkers.clear();
    for (int32_t i = 0; i < markers; ++i) {
      TSliceMarker m;
      m.Position = static_cast<uint32_t>(i * 100);
      m.Name = i % 2 ? "" : "hit";
      SliceMarkers.push_back(m);
    }
    // Three markers lie at 0, 100 and 200, and the length is 350, so the last marker has frames
    // after it.
    RenderedSongFrames = RenderedFrames = markers * 100 + 50;
    Session.Choices.Acidized = true;
    Session.BaseNote = SettleSliceMarkers();
    TMemoryStream s;
    WriteRenderChunks(0, s);
    Session.Choices = TRenderChoices{};
    // The length is passed along because the chunks contain zero bytes, at which a plain C string
    // would end.
    return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
  };
  const std::string some = chunks(3);
  EXPECT_NE(some.find("strc"), std::string::npos);
  uint32_t size;
  std::memcpy(&size, &some[some.find("strc") + 4], 4);
  // Three markers give four entries of 24 bytes here, one more than there are markers: 28 + 96 =
  // 124.
  EXPECT_EQ(size, 28u + 24u * 4u);
  std::memcpy(&size, &some[some.find("cue ") + 4], 4);
  // The cue list has one entry for each marker: 4 + 72 = 76.
  EXPECT_EQ(size, 4u + 24u * 3u);
  EXPECT_NE(some.find("Marker 1"), std::string::npos);  // an empty name
  EXPECT_NE(some.find("tlst"), std::string::npos);
  EXPECT_EQ(chunks(100).find("tlst") != std::string::npos, true);
  // Left by the call with 100 markers. One note for each from 24 on ends at 123, inside MIDI's
  // range of 0 to 127.
  EXPECT_EQ(Session.BaseNote, 24);
  const std::string many = chunks(126);
  // With this many markers the "tlst" chunk is left out entirely, while the cue points are still
  // written.
  EXPECT_EQ(many.find("tlst"), std::string::npos);
  EXPECT_NE(many.find("cue "), std::string::npos);
  SliceMarkers.clear();
}

TEST_F(OfflineRender, SliceMarkersAtOneFrameJoinTheirNames) {
  RenderingOffline = true;
  RenderState = 1;
  // Positions count from the start of the render: 612 - 100 = 512 for the first markers and 700 -
  // 100 = 600 for the later ones.
  RenderStartFrame = 100;
  BlockStartPos = 612;
  SliceMarkers.clear();
  AddSliceMarker("Kick", "beat");
  AddSliceMarker("Snare", "beat");
  AddSliceMarker("Snare", "beat");  // already named
  // The frame is the same but the kind differs, so this becomes a marker of its own and is not
  // joined to the beats.
  AddSliceMarker("Verse", "rgn ");
  BlockStartPos = 700;
  AddSliceMarker("A very long channel name", "beat");
  AddSliceMarker("Hat", "beat");
  AddSliceMarker("Tom", "beat");
  RenderState = 2;
  AddSliceMarker("Late", "beat");  // only while writing
  RenderingOffline = false;
  RenderState = 0;
  ASSERT_EQ(SliceMarkers.size(), 3u);
  EXPECT_EQ(SliceMarkers[0].Name, "Kick + Snare");
  EXPECT_EQ(SliceMarkers[0].Position, 512u);
  EXPECT_TRUE(SliceMarkers[1].IsKind("rgn "));
  // The joined name would grow too long, so "..." takes the place of "Hat" and is not added again
  // for "Tom".
  EXPECT_EQ(SliceMarkers[2].Name, "A very long channel name + ...");
  SliceMarkers.clear();
}

TEST_F(OfflineRender, MP3IsDecodedByMpg123AtTheHighestRateWithItsTag) {
  Signal(0, [](int64_t f, int) { return 0.5f * std::sin(2 * M_PI * 440.0 * f / 44100.0); });
  TRenderChoices c = Choices("tone.mp3");
  c.BitratePosition = 15;  // 450 kbps asked
  ASSERT_TRUE(RunRender(c)) << (Boxes.Shown.empty() ? "" : Boxes.Shown[0]);
  const std::string mp3 = Target("tone.mp3"), wav = Target("decoded.wav");
  int code = -1;
  test::ToolOutput({"mpg123", "-q", "-w", wav, mp3}, &code);
  ASSERT_EQ(code, 0);
  EXPECT_NEAR(ToneFrequency(wav), 440, 1);
  const std::string probe = test::ToolOutput(
      {"ffprobe", "-v", "error", "-show_entries", "stream=bit_rate:format_tags=encoded_by", "-of", "default=nw=1", mp3}, &code, false);
  // MP3 goes no higher than 320 kbps, so the 450 asked for are brought down to that.
  EXPECT_NE(probe.find("bit_rate=320000"), std::string::npos) << probe;
  EXPECT_NE(probe.find("LAME in Veldane 12"), std::string::npos) << probe;
}

TEST_F(OfflineRender, MissingMP3EncoderIsReportedAndNothingIsRendered) {
  // An earlier test may have left the encoder loaded, and then the folders below would not be
  // searched at all.
  UnloadLAME();
  const std::string shared = SharedDllFolder, engine = EngineFolder;
  SharedDllFolder = EngineFolder = Dir.Path() + "/none/";
  TRenderChoices c = Choices("none.mp3");
  EXPECT_FALSE(RunRender(c));
  // Put back before the checks, because a failing ASSERT leaves the test at once.
  SharedDllFolder = shared;
  EngineFolder = engine;
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0], "Error|MP3 encoder not available.");
  EXPECT_FALSE(std::filesystem::exists(Target("none.mp3")));
  EXPECT_FALSE(RenderingToFile);
}

TEST_F(OfflineRender, OggHoldsExactlyTheRenderedFramesAtTheChosenRate) {
  Signal(0, [](int64_t f, int) { return 0.5f * std::sin(2 * M_PI * 440.0 * f / 44100.0); });
  ProjectSettings.Genre = "Test";
  TRenderChoices c = Choices("tone.ogg");
  c.BitratePosition = 10;  // 192 kbps
  ASSERT_TRUE(RunRender(c));
  ProjectSettings.Genre.clear();
  const std::string ogg = Target("tone.ogg"), wav = Target("ogg.wav");
  int code = -1;
  test::ToolOutput({"oggdec", "-Q", "-o", wav, ogg}, &code);
  ASSERT_EQ(code, 0);
  // Equal to the frame: the padding of the codec's last block must not show up in the decoded
  // length.
  EXPECT_EQ(Soxi("-s", wav), std::to_string(RenderedFrames));
  const std::string info = test::ToolOutput({"ogginfo", ogg});
  EXPECT_NE(info.find("Nominal bitrate: 192"), std::string::npos) << info;
  EXPECT_NE(info.find("GENRE=Test"), std::string::npos) << info;
}

TEST_F(OfflineRender, AnOggFileThatCannotBeOpenedStopsTheStartAndNoOtherFileIsMade) {
  TRenderChoices c = Choices("tone.ogg");
  c.WAV = true;  // the master's WAV opens first; it is closed and removed again
  std::filesystem::create_directory(Dir.File("tone.ogg"));  // a folder where the file would go
  gSystemBoxes.clear();
  TMessageBoxPresenter previous = SetMessageBoxPresenter(&RecordSystemBox);
  // The failure comes while the files are being opened, so no render thread may have been started,
  // as checked below.
  EXPECT_FALSE(StartRender(c));
  SetMessageBoxPresenter(previous);
  EXPECT_NE(gSystemBoxes.find("Error|Couldn't create the tone.ogg file."), std::string::npos) << gSystemBoxes;
  EXPECT_FALSE(std::filesystem::exists(Target("tone.wav")));
  EXPECT_FALSE(RenderingToFile);
  EXPECT_FALSE(RenderThreadRunning());
}

TEST_F(OfflineRender, AFailedWriteIsReportedAndTheRenderAnswersFalse) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  Signal(0, [](int64_t, int) { return 0.1f; });
  // /dev/full can be opened but refuses every write for lack of space, so the failure comes while
  // writing and not while creating the file.
  std::filesystem::create_symlink("/dev/full", Target("full.wav"));
  EXPECT_FALSE(RunRender(Choices("full.wav")));
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  // rfind from position 0 tests the beginning only; the reason that follows is left open.
  EXPECT_EQ(Boxes.Shown[0].rfind("Warning|Export failed: \r\r", 0), 0u) << Boxes.Shown[0];
  // Cleaning up may remove the link, but not the device behind it.
  EXPECT_TRUE(std::filesystem::exists("/dev/full"));
  EXPECT_FALSE(RenderingToFile);
}

TEST_F(OfflineRender, AWAVFileAtTheFormatsSizeLimitEndsTheRenderWhichSaysSo) {
  // The writer's count starts a few blocks below the limit of 32-bit sizes: the file ends at
  // the limit, valid, and the render reports the failed write instead of wrapping the sizes.
  const int64_t frames = 3000;  // what still fits
  int blocks = 0;
  Signal(0, [](int64_t, int) { return 0.1f; }).OnBlock = [&] {
    // Done in the first block because the writer must already be open: only then is the frame size
    // known and the count not reset afterwards. Stereo floats take 8 bytes a frame, so 3000 * 8 =
    // 24000 bytes remain.
    if (blocks++ == 0) FXTracks[0].RecDataBytes = kMaxRecordingDataBytes - frames * FXTracks[0].RecFrameBytes;
  };
  TRenderChoices c = Choices("limit.wav");
  c.WAVFormat = 2;
  EXPECT_FALSE(RunRender(c));
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].rfind("Warning|Export failed: \r\r", 0), 0u) << Boxes.Shown[0];
  EXPECT_NE(Boxes.Shown[0].find("size limit of 4 GB"), std::string::npos) << Boxes.Shown[0];
  EXPECT_LT(RenderedFrames, BarFrames());
  // The data holds the frames that fitted and no more; outside readers take the file.
  EXPECT_EQ(Soxi("-s", Target("limit.wav")), std::to_string(frames));
  int code = -1;
  const std::string walk = test::RunPython(kRiffWalker, {Target("limit.wav")}, &code);
  EXPECT_EQ(code, 0) << walk;
  EXPECT_NE(walk.find("ok"), std::string::npos) << walk;
}

// The 16-bit samples of a WAV file, read by sox.
std::vector<int32_t> SixteenBitSamples(const std::string& file) {
  const std::string text = test::ToolOutput({"sox", file, "-t", "dat", "-"}, nullptr, false);
  std::vector<int32_t> out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // Lines that begin with a semicolon are sox's header, not samples.
    if (line.empty() || line[0] == ';') continue;
    double t = 0, l = 0, r = 0;
    std::istringstream(line) >> t >> l >> r;
    // sox prints a 16-bit sample divided by 32768; multiplying and rounding gives the stored
    // integer back. Left and right alternate in the result.
    out.push_back(static_cast<int32_t>(std::lround(l * 32768)));
    out.push_back(static_cast<int32_t>(std::lround(r * 32768)));
  }
  return out;
}

TEST_F(OfflineRender, DitherCarriesALevelBelowOneStepIntoThe16BitFile) {
  // A quarter of the smallest 16-bit step: rounding alone makes silence of it.
  Signal(0, [](int64_t, int) { return 0.25f / 32767; });
  for (const bool dither : {false, true}) {
    TRenderChoices c = Choices("dither.wav");
    c.Dither = dither;
    ASSERT_TRUE(RunRender(c));
    const std::vector<int32_t> v = SixteenBitSamples(Target("dither.wav"));
    // A bar holds 88200 frames of two samples, 176400 values. The bound rejects a file that was
    // not read and keeps the average below meaningful.
    ASSERT_GT(v.size(), 80000u);
    double sum = 0;
    int32_t low = 0, high = 0;
    for (int32_t x : v) sum += x, low = std::min(low, x), high = std::max(high, x);
    if (!dither) {
      EXPECT_EQ(low, 0);
      EXPECT_EQ(high, 0);
    } else {
      // Stored samples are whole steps, so an average of a quarter can only come from a mixture of
      // different values.
      EXPECT_NEAR(sum / v.size(), 0.25, 0.05);  // the level survives on average
      EXPECT_GE(low, -3);                       // as noise of a few steps at most
      EXPECT_LE(high, 3);
      EXPECT_LT(low, high);
    }
  }
}

TEST_F(OfflineRender, TheChosenInterpolationAndAliasFreeSynthesizerHoldOnlyWhileRendering) {
  TPublicChannel* bass = AddChannel(-1, 0);
  bass->SetKind(ckVorn7, false);
  ASSERT_TRUE(bass->Vorn7);
  const uint8_t before = ResampleQuality;
  uint8_t during = 0;
  bool aliasFree = false;
  // The settings can only be seen from inside the render, so the hook copies them for each block.
  // Both copies start with values that fail the checks, in case the hook does not run.
  Signal(0, [](int64_t, int) { return 0.1f; }).OnBlock = [&] {
    during = ResampleQuality;
    aliasFree = bass->Vorn7->AliasFree;
  };
  TRenderChoices c = Choices("quality.wav");
  c.Interpolation = 6;  // "128-point sinc"
  c.AliasFreeVorn7 = true;
  ASSERT_TRUE(RunRender(c));
  // The choice counts from 0 and the quality lies one above it: 6 becomes 7.
  EXPECT_EQ(during, 7);
  EXPECT_TRUE(aliasFree);
  EXPECT_EQ(ResampleQuality, before);
  EXPECT_FALSE(bass->Vorn7->AliasFree);
}

TEST_F(OfflineRender, ADiscardingAbortLeavesNoFileOfAnyFormat) {
  if (!LoadLAME()) GTEST_SKIP() << "no MP3 encoder";
  int32_t blocks = 0;
  Signal(0, [](int64_t, int) { return 0.1f; }).OnBlock = [&] {
    // By the fourth block all three files are open, so the abort has something to remove.
    if (++blocks == 4) AbortRender(true);  // as an interrupt does, from another thread
  };
  TRenderChoices c = Choices("gone.wav");
  c.MP3 = c.Ogg = true;
  EXPECT_FALSE(RunRender(c));
  for (const char* name : {"gone.wav", "gone.mp3", "gone.ogg"})
    EXPECT_FALSE(std::filesystem::exists(Target(name))) << name;
  EXPECT_TRUE(Boxes.Shown.empty());  // an interrupted render is no failed export
  EXPECT_FALSE(RenderingToFile);
  // The next render is whole again.
  blocks = 100;
  // The slot and its hook are still in place; with the counter already past 4 the hook does not
  // abort again.
  EXPECT_TRUE(RunRender(Choices("whole.wav")));
  EXPECT_NEAR(RenderedFrames, BarFrames(), 1);
}

TEST_F(OfflineRender, MIDIFileHoldsWhatAChannelsPluginSentAndMidoReadsIt) {
  if (!test::PythonHasModule("mido")) GTEST_SKIP() << "python3-mido missing";
  TRenderChoices c = Choices("song.mid");
  ASSERT_TRUE(RunRender(c)) << ::testing::PrintToString(Boxes.Shown);  // no channel can send: the warning, then the render
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].rfind("Warning|Your project appears to have no channel", 0), 0u);

  test::TVoiceLogPlugin* plugin = nullptr;
  TPublicChannel* ch = AddPluginChannel(plugin);
  // The message is packed with its lowest byte first: 90 for note on, 3C for note 60, 64 for
  // velocity 100.
  EXPECT_FALSE(RenderMIDIOut(ch, 0x00643C90));  // not rendering: the live output sends it
  ch->PluginTakesLevels = 1;
  ch->SetName("Synth");
  int sent = 0;
  // The state is tested before the counter is raised, so blocks outside the writing phase do not
  // use up the single note.
  Signal(0, [](int64_t, int) { return 0.0f; }).OnBlock = [&] {
    // Note on 60, velocity 100, sent the way the plugin would: through the host's MIDI output.
    if (RenderState == 1 && sent++ == 0)
      HostMidiOut(nullptr, reinterpret_cast<intptr_t>(static_cast<TExPlugin*>(ch)), 0x00643C90);
  };
  ASSERT_TRUE(RunRender(c)) << Boxes.Shown.back();
  const char* script = R"PY(
import mido, sys
m = mido.MidiFile(sys.argv[1])
print('type', m.type, 'ppq', m.ticks_per_beat)
for i, t in enumerate(m.tracks):
    for e in t:
        if e.is_meta and e.type in ('track_name', 'time_signature', 'set_tempo'): print(i, e.type, getattr(e, 'name', ''), getattr(e, 'numerator', ''), getattr(e, 'denominator', ''), getattr(e, 'tempo', ''))
        elif e.type == 'note_on': print(i, 'note_on', e.note, e.velocity)
)PY";
  int code = -1;
  const std::string out = test::RunPython(script, {Target("song.mid")}, &code);
  ASSERT_EQ(code, 0) << out;
  EXPECT_NE(out.find("type 1 ppq 96"), std::string::npos) << out;
  EXPECT_NE(out.find("time_signature  4 4"), std::string::npos) << out;
  // The script prints absent fields as empty text, hence the run of spaces. 500000 microseconds a
  // beat are 120 beats a minute.
  EXPECT_NE(out.find("set_tempo    500000"), std::string::npos) << out;
  EXPECT_NE(out.find("track_name Synth"), std::string::npos) << out;
  EXPECT_NE(out.find("note_on 60 100"), std::string::npos) << out;
}

TEST_F(OfflineRender, ExportDialogStartsHeadlessOnlyWhenAskedOrScripted) {
  // The ending is recognised whatever its case, and 0 leaves AutoStart off.
  TRenderChoices c = DefaultRenderChoices("x.OGG", 0);
  EXPECT_TRUE(c.Ogg && !c.WAV && !c.AutoStart);
  EXPECT_FALSE(ExportDialog(c, false));
  EXPECT_TRUE(ExportDialog(c, true));
  SetExportDialogScript([](TRenderChoices& choices) {
    choices.WAVFormat = 2;
    return true;
  });
  // With a script set, the dialog answers what the script returns even though no start was asked
  // for, and the script's changes reach the caller's choices.
  EXPECT_TRUE(ExportDialog(c, false));
  EXPECT_EQ(c.WAVFormat, 2);
  SetExportDialogScript(nullptr);
  EXPECT_TRUE(DefaultRenderChoices("x.wav", 1).AutoStart);
  EXPECT_TRUE(DefaultRenderChoices("x.mid", 1).MIDI);
}

}  // namespace
}  // namespace kw
