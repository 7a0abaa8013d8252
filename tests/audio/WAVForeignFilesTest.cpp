// WAV files written by other programs load with the same frames: files made at test time by
// the sox program and by libsndfile, compared sample by sample with libsndfile's reading.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "WAVTestSupport.h"
#include "support/ChildProcess.h"
#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"

namespace kw {
namespace {

// The frames as libsndfile reads them, as floats.
std::vector<float> ReadWithSndfile(const std::string& name, int& channels, int& rate) {
  SF_INFO info{};
  SNDFILE* f = sf_open(name.c_str(), SFM_READ, &info);
  if (!f) return {};
  std::vector<float> frames(static_cast<size_t>(info.frames) * info.channels);
  sf_readf_float(f, frames.data(), info.frames);
  sf_close(f);
  channels = info.channels;
  rate = info.samplerate;
  return frames;
}

void ExpectSameFrames(const std::string& name, uint8_t expectedType) {
  int channels = 0, rate = 0;
  std::vector<float> reference = ReadWithSndfile(name, channels, rate);
  ASSERT_FALSE(reference.empty()) << name;
  TWAVSample s;
  ASSERT_EQ(LoadWAVFile(s, name), kWAVOk) << name;
  EXPECT_EQ(s.Channels, channels);
  EXPECT_EQ(s.SampleRate, rate);
  EXPECT_EQ(s.SampleType, expectedType);
  ASSERT_EQ(static_cast<size_t>(s.Length) * s.Channels, reference.size());
  size_t mismatches = 0;
  for (int32_t f = 0; f < s.Length; ++f)
    for (int c = 0; c < s.Channels; ++c)
      if (s.GetValue(f, c) != reference[static_cast<size_t>(f) * channels + c]) ++mismatches;
  EXPECT_EQ(mismatches, 0u) << name;
}

struct TFormatCase {
  const char* name;
  int bits;
  bool isFloat;
  int channels;
  uint8_t sampleType;
};

const TFormatCase kFormats[] = {
    {"16 mono", 16, false, 1, kSampleInt16},  {"16 stereo", 16, false, 2, kSampleInt16},
    {"24 mono", 24, false, 1, kSampleFloat32}, {"24 stereo", 24, false, 2, kSampleFloat32},
    {"32f mono", 32, true, 1, kSampleFloat32}, {"32f stereo", 32, true, 2, kSampleFloat32},
};

TEST(WAVForeignFiles, MadeBySox) {
  if (test::FindProgram("sox").empty()) GTEST_SKIP() << "sox is not installed";
  test::TTempDir dir;
  for (const TFormatCase& c : kFormats) {
    SCOPED_TRACE(c.name);
    std::string name = dir.File(std::string("sox ") + c.name + ".wav");
    std::vector<std::string> args = {"-q", "-n", "-r", "44100", "-c", std::to_string(c.channels), "-b",
                                     std::to_string(c.bits)};
    if (c.isFloat) args.insert(args.end(), {"-e", "floating-point"});
    args.insert(args.end(), {name, "synth", "0.05", "sine", "440", "sine", "1234", "gain", "-1"});
    ASSERT_TRUE(test::RunTool("sox", args));
    ExpectSameFrames(name, c.sampleType);
  }
}

TEST(WAVForeignFiles, MadeByLibsndfile) {
  test::TTempDir dir;
  for (int major : {SF_FORMAT_WAV, SF_FORMAT_WAVEX}) {
    for (const TFormatCase& c : kFormats) {
      SCOPED_TRACE(std::string(c.name) + (major == SF_FORMAT_WAVEX ? " extensible" : ""));
      // 16-bit extensible data goes through the codec conversion, which is not here yet.
      if (major == SF_FORMAT_WAVEX && c.bits == 16) continue;
      std::string name = dir.File(std::string("sndfile ") + c.name + std::to_string(major) + ".wav");
      SF_INFO info{};
      info.samplerate = 48000;
      info.channels = c.channels;
      info.format = major | (c.isFloat ? SF_FORMAT_FLOAT : c.bits == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16);
      SNDFILE* f = sf_open(name.c_str(), SFM_WRITE, &info);
      ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
      const int frames = 3000;
      std::vector<double> data(static_cast<size_t>(frames) * c.channels);
      for (size_t i = 0; i < data.size(); ++i) data[i] = 0.9 * std::sin(static_cast<double>(i) * 0.01);
      sf_writef_double(f, data.data(), frames);
      sf_close(f);
      ExpectSameFrames(name, c.sampleType);
    }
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
    ExpectSameFrames(name, kSampleFloat32);
  }
}

}  // namespace
}  // namespace kw
