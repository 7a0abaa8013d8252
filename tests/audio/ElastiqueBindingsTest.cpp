// The bindings into Elastique.so: the real library and the scripted one (every entry), and
// none.
#include "audio/ElastiqueBindings.h"

#include <gtest/gtest.h>

#include "audio/ElastiqueTestSupport.h"
#include "core/QmLibrary.h"

namespace kw {
namespace {

using test::TElastiqueScope;

// The Real scope leaves both search folders as they are and just drops bindings loaded earlier.
// Its destructor frees the bindings again, so the objects created here are released inside the
// test.
TEST(ElastiqueBindings, RealLibraryOffersStretchersTrackerAndPitchAnalyser) {
  TElastiqueScope library(TElastiqueScope::Real);
  EXPECT_TRUE(LoadStretchLibrary());
  elastique::TStretcher* v3 = CreateStretcherV3(256, 2, 44100, 0);
  ASSERT_NE(v3, nullptr);
  v3->Release();
  elastique::TStretcher* v2 = CreateStretcherV2(256, 1, 48000, 5);
  ASSERT_NE(v2, nullptr);
  v2->Release();
  // Modes outside the library's table, and impossible formats, are refused.
  EXPECT_EQ(CreateStretcherV2(256, 1, 44100, 1), nullptr);
  // Two ways to be impossible: a channel count of 3 here, and a block size of 0 on the next line.
  EXPECT_EQ(CreateStretcherV3(256, 3, 44100, 0), nullptr);
  EXPECT_EQ(CreateStretcherV3(0, 1, 44100, 0), nullptr);
  // The tracker and the pitch analyser, refused for formats they cannot take.
  elastique::TTempoTracker* tracker = CreateAufTaktTracker(44100, 2);
  ASSERT_NE(tracker, nullptr);
  tracker->Release();
  EXPECT_EQ(CreateAufTaktTracker(0, 2), nullptr);
  EXPECT_TRUE(LoadPitchAnalyser());
  elastique::TPitchMarks* marks = CreatePitchMarks();
  ASSERT_NE(marks, nullptr);
  // An analyser is created on a marks object, so a null one is refused even with a valid format;
  // after that valid marks meet a channel count of 0.
  EXPECT_EQ(CreatePitchAnalyser(nullptr, 1, 44100), nullptr);
  EXPECT_EQ(CreatePitchAnalyser(marks, 0, 44100), nullptr);
  elastique::TPitchAnalyser* analyser = CreatePitchAnalyser(marks, 2, 48000);
  ASSERT_NE(analyser, nullptr);
  // The release order is the reverse of the creation order: the analyser was given the marks, so
  // it goes first.
  analyser->Release();
  marks->Release();
}

// Both folders point at an empty temporary directory. A failed load must not be remembered,
// because nothing between the two halves of the test calls FreeElastiqueBindings.
TEST(ElastiqueBindings, MissingLibraryGivesNilAndIsTriedAgain) {
  TElastiqueScope missing(TElastiqueScope::Missing);
  EXPECT_FALSE(LoadStretchLibrary());
  EXPECT_EQ(CreateStretcherV2(256, 2, 44100, 0), nullptr);
  EXPECT_EQ(CreateStretcherV3(256, 2, 44100, 0), nullptr);
  EXPECT_EQ(CreateAufTaktTracker(44100, 2), nullptr);
  EXPECT_FALSE(LoadPitchAnalyser());
  // The library appears: every binding finds it on its next call.
  const std::string engine = EngineFolder, shared = SharedDllFolder;
  EngineFolder = SharedDllFolder = ProgramFolder();
  EXPECT_TRUE(LoadStretchLibrary());
  elastique::TStretcher* s = CreateStretcherV3(256, 2, 44100, 3);
  // This is an EXPECT and not an ASSERT so that a failure still reaches the two lines that put the
  // folders back; the release therefore checks for null itself.
  EXPECT_NE(s, nullptr);
  if (s) s->Release();
  EngineFolder = engine;
  SharedDllFolder = shared;
}

// The scope resets the fake's state when it loads it, so the record starts empty and one creation
// gives a count of exactly 1. The arguments differ from one another, so two swapped on the way
// into the library would show up in the record.
TEST(ElastiqueBindings, ScriptedLibraryGetsTheValuesInItsOrder) {
  TElastiqueScope fake(TElastiqueScope::Fake);
  auto& state = *fake.State;
  elastique::TStretcher* s = CreateStretcherV3(128, 1, 22050, 3, 0.1f);
  ASSERT_NE(s, nullptr);
  s->Release();
  ASSERT_EQ(state.Creations.size(), 1u);
  EXPECT_EQ(state.Creations[0].BlockSize, 128);
  EXPECT_FLOAT_EQ(state.Creations[0].Rate, 22050);
  EXPECT_FLOAT_EQ(state.Creations[0].Fixed, 0.1f);

  elastique::TTempoTracker* tracker = CreateAufTaktTracker(48000, 2);
  ASSERT_NE(tracker, nullptr);
  EXPECT_EQ(state.TrackerRate, 48000);
  EXPECT_EQ(state.TrackerChannels, 2);
  tracker->Release();

  ASSERT_TRUE(LoadPitchAnalyser());
  elastique::TPitchMarks* marks = CreatePitchMarks();
  ASSERT_NE(marks, nullptr);
  elastique::TPitchAnalyser* analyser = CreatePitchAnalyser(marks, 2, 96000);
  ASSERT_NE(analyser, nullptr);
  EXPECT_FLOAT_EQ(state.AnalyserRate, 96000);
  EXPECT_EQ(state.AnalyserChannels, 2);
  analyser->Release();
  marks->Release();
}

}  // namespace
}  // namespace kw
