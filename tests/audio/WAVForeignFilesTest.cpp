// WAV files written by other programs load with the same frames: files made at test time by
// the sox program and by libsndfile, compared value by value with libsndfile's reading, with
// the reader's default sample types and with 16-bit samples only.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "WAVTestSupport.h"
#include "support/ChildProcess.h"
#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"

namespace kw {
namespace {

// The frames as libsndfile reads them, as doubles in the file's channel layout.
struct TDecoded {
  std::vector<double> Values;
  int Channels = 0;
  int Rate = 0;
};

TDecoded DecodeWithSndfile(const std::string& name) {
  TDecoded d;
  SF_INFO info{};
  SNDFILE* f = sf_open(name.c_str(), SFM_READ, &info);
  if (!f) return d;
  d.Values.resize(static_cast<size_t>(info.frames) * info.channels);
  sf_readf_double(f, d.Values.data(), info.frames);
  sf_close(f);
  d.Channels = info.channels;
  d.Rate = info.samplerate;
  return d;
}

// The shape of a file's data.
struct TEncoding {
  int Bits;
  bool IsFloat;
  int Channels;
};

// Restores the reader's sample types however the test ends.
struct TSampleTypesScope {
  uint32_t Saved = AllowedSampleTypes;
  explicit TSampleTypesScope(uint32_t types) { AllowedSampleTypes = types; }
  ~TSampleTypesScope() { AllowedSampleTypes = Saved; }
};

// Loads the file with the default sample types and with 16-bit samples only, and compares
// every value with libsndfile's reading. Float samples come from 24- and 32-bit data of one
// or two channels; wider files keep their first two channels. Float samples and 16-bit
// samples of 16-bit data hold the values exactly (to single precision); other 16-bit
// samples are within one step (float data scales by 32767, integer data keeps its top bits).
// Our loads come first, so that in a fresh process nothing else ran before them.
void ExpectLoadsAsLibsndfileReads(const std::string& name, const TEncoding& e) {
  TWAVSample loads[2];
  for (bool only16 : {false, true}) {
    TSampleTypesScope types(only16 ? 1u << kSampleInt16 : AllowedSampleTypes);
    ASSERT_EQ(LoadWAVFile(loads[only16], name), kWAVOk) << (only16 ? "16-bit samples only" : "default sample types");
  }
  const TDecoded reference = DecodeWithSndfile(name);
  ASSERT_FALSE(reference.Values.empty()) << name;
  ASSERT_EQ(reference.Channels, e.Channels) << name;
  const size_t frames = reference.Values.size() / reference.Channels;
  const int channels = std::min(e.Channels, 2);
  for (bool only16 : {false, true}) {
    SCOPED_TRACE(only16 ? "16-bit samples only" : "default sample types");
    const TWAVSample& s = loads[only16];
    const bool asFloat = !only16 && e.Channels <= 2 && (e.Bits == 24 || e.Bits == 32);
    EXPECT_EQ(s.SampleType, asFloat ? kSampleFloat32 : kSampleInt16);
    EXPECT_EQ(s.Channels, channels);
    EXPECT_EQ(s.SampleRate, reference.Rate);
    ASSERT_EQ(static_cast<size_t>(s.Length), frames);
    const bool exact = asFloat || (e.Bits == 16 && !e.IsFloat);
    const double scale = e.IsFloat ? 32767.0 : 32768.0;
    size_t wrong = 0;
    double worst = 0;
    for (size_t f = 0; f < frames; ++f) {
      for (int c = 0; c < channels; ++c) {
        const double want = reference.Values[f * reference.Channels + c];
        const double got = s.GetValue(static_cast<int32_t>(f), c);
        const double error = exact ? std::fabs(got - static_cast<float>(want)) * 32768.0
                                   : std::fabs(got * 32768.0 - want * scale);
        worst = std::max(worst, error);
        if (exact ? error != 0 : error > 1) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0u) << name << ": worst error " << worst << " steps";
  }
}

// One file of the table: who writes it and how; a different tone on every channel.
struct TForeignCase {
  bool BySox;  // else libsndfile
  TEncoding Encoding;
  bool Extensible;  // libsndfile's extensible header (sox picks its header itself)
};

std::string CaseName(const TForeignCase& c) {
  const TEncoding& e = c.Encoding;
  return std::string(c.BySox ? "sox" : "libsndfile") + " " + std::to_string(e.Bits) + (e.IsFloat ? "f " : " ") +
         std::to_string(e.Channels) + "ch" + (c.Extensible ? " extensible" : "");
}

bool MakeFile(const TForeignCase& c, const std::string& name) {
  const TEncoding& e = c.Encoding;
  if (c.BySox) {
    std::vector<std::string> args = {"-q", "-n", "-r", "44100", "-c", std::to_string(e.Channels), "-b",
                                     std::to_string(e.Bits)};
    if (e.IsFloat) args.insert(args.end(), {"-e", "floating-point"});
    args.insert(args.end(), {name, "synth", "0.1"});
    for (int ch = 0; ch < e.Channels; ++ch) args.insert(args.end(), {"sine", std::to_string(440 + 317 * ch)});
    args.insert(args.end(), {"gain", "-1"});
    return test::RunTool("sox", args);
  }
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = e.Channels;
  const int encoding = e.Bits == 64   ? SF_FORMAT_DOUBLE
                       : e.IsFloat    ? SF_FORMAT_FLOAT
                       : e.Bits == 32 ? SF_FORMAT_PCM_32
                       : e.Bits == 24 ? SF_FORMAT_PCM_24
                                      : SF_FORMAT_PCM_16;
  info.format = (c.Extensible ? SF_FORMAT_WAVEX : SF_FORMAT_WAV) | encoding;
  SNDFILE* f = sf_open(name.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  const int frames = 3000;
  std::vector<double> data(static_cast<size_t>(frames) * e.Channels);
  for (int i = 0; i < frames; ++i)
    for (int ch = 0; ch < e.Channels; ++ch)
      data[static_cast<size_t>(i) * e.Channels + ch] = 0.9 * std::sin(i * 0.01 * (ch + 1) + ch);
  sf_writef_double(f, data.data(), frames);
  sf_close(f);
  return true;
}

const TForeignCase kForeignCases[] = {
    // sox gives integer data wider than 16 bits or of more than two channels the extensible
    // header, and float data tag 3.
    {true, {16, false, 1}, false},  {true, {16, false, 2}, false}, {true, {24, false, 1}, false},
    {true, {24, false, 2}, false},  {true, {32, true, 1}, false},  {true, {32, true, 2}, false},
    {true, {64, true, 1}, false},   {true, {64, true, 2}, false},  {true, {24, false, 3}, false},
    {true, {16, false, 4}, false},  {true, {64, true, 6}, false},
    {false, {16, false, 1}, false}, {false, {16, false, 2}, false}, {false, {24, false, 1}, false},
    {false, {24, false, 2}, false}, {false, {32, true, 1}, false},  {false, {32, true, 2}, false},
    {false, {64, true, 1}, false},  {false, {64, true, 2}, false},  {false, {32, false, 2}, false},
    {false, {16, false, 1}, true},  {false, {16, false, 2}, true},  {false, {24, false, 2}, true},
    {false, {32, true, 1}, true},   {false, {32, true, 2}, true},   {false, {64, true, 2}, true},
    {false, {24, false, 3}, true},  {false, {16, false, 4}, true},  {false, {32, true, 6}, true},
};

TEST(WAVForeignFiles, FilesOfSoxAndLibsndfileLoadWithEitherSampleTypeSetting) {
  const bool haveSox = !test::FindProgram("sox").empty();
  test::TTempDir dir;
  for (const TForeignCase& c : kForeignCases) {
    if (c.BySox && !haveSox) continue;
    const std::string name = dir.File(CaseName(c) + ".wav");
    SCOPED_TRACE(CaseName(c));
    ASSERT_TRUE(MakeFile(c, name));
    ExpectLoadsAsLibsndfileReads(name, c.Encoding);
  }
  if (!haveSox) GTEST_SKIP() << "sox is not installed: only libsndfile's files were read";
}

// A user's first open is the first load of a fresh program: each file whose data is converted,
// loaded first in a process of its own, gives the frames libsndfile reads.
TEST(WAVForeignFiles, EachFileLoadsRightAsTheFirstLoadOfAFreshProcess) {
  if (const char* file = std::getenv("KW_FIRST_LOAD_FILE")) {
    const int index = std::atoi(std::getenv("KW_FIRST_LOAD_CASE"));
    ExpectLoadsAsLibsndfileReads(file, kForeignCases[index].Encoding);
    return;
  }
  const bool haveSox = !test::FindProgram("sox").empty();
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  test::TTempDir dir;
  for (size_t i = 0; i < std::size(kForeignCases); ++i) {
    const TForeignCase& c = kForeignCases[i];
    if ((c.BySox && !haveSox) || c.Encoding.Bits == 16 || c.Extensible) continue;
    const std::string name = dir.File(CaseName(c) + ".wav");
    SCOPED_TRACE(CaseName(c));
    ASSERT_TRUE(MakeFile(c, name));
    const test::TChildResult r = test::RunProgram(
        {self, std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name()},
        {"KW_FIRST_LOAD_FILE=" + name, "KW_FIRST_LOAD_CASE=" + std::to_string(i), "ASAN_OPTIONS=detect_leaks=0"},
        60000);
    EXPECT_TRUE(r.Exited) << r.StdErr;
    EXPECT_EQ(r.ExitCode, 0) << r.StdErr;
  }
}

TEST(WAVForeignFiles, ThirtyTwoBitIntegersAtAnyLevel) {
  // Quiet integer data read as floats is tiny or a negative NaN; loud data is huge: each must
  // decode as the integers libsndfile wrote.
  test::TTempDir dir;
  const struct {
    const char* Name;
    double Decibels;
    bool Rectified;  // positive values only (no NaN patterns, only tiny floats)
  } cases[] = {{"-60 dB", -60, false}, {"-60 dB rectified", -60, true}, {"-20 dB", -20, false}, {"0 dB", 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string name = dir.File(std::string("int32 ") + c.Name + ".wav");
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_32;
    SNDFILE* f = sf_open(name.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    const double gain = std::pow(10.0, c.Decibels / 20) * (c.Decibels == 0 ? 0.999 : 1.0);
    std::vector<double> data(2 * 4000);
    for (size_t i = 0; i < data.size(); ++i) {
      const double v = gain * std::sin(static_cast<double>(i) * 0.013);
      data[i] = c.Rectified ? std::fabs(v) : v;
    }
    sf_writef_double(f, data.data(), 4000);
    sf_close(f);
    ExpectLoadsAsLibsndfileReads(name, {32, false, 2});
  }
}

}  // namespace
}  // namespace kw
