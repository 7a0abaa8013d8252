// Which Elastique.so the bindings load during a test: the real one of the program folder
// (Rubber Band), the scripted fake (support/FakeElastique) or none at all.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "audio/ElastiqueBindings.h"
#include "core/QmLibrary.h"
#include "platform/DynLib.h"
#include "support/FakeElastique/FakeElastiqueState.h"
#include "support/TempDir.h"

namespace kw::test {

class TElastiqueScope {
 public:
  enum TKind { Real, Fake, Missing };

  explicit TElastiqueScope(TKind kind) : Engine(EngineFolder), Shared(SharedDllFolder) {
    FreeElastiqueBindings();
    if (kind == Fake) {
      EngineFolder = SharedDllFolder = std::string(KW_FAKE_ELASTIQUE_DIR) + "/";
      Library = DynLibLoad(SharedDllFolder + "Elastique.so");
      auto entry = reinterpret_cast<TFakeElastiqueStateEntry>(DynLibSymbol(Library, "FakeElastique_State"));
      if (entry) {
        State = entry();
        *State = TFakeElastiqueState();
      }
      EXPECT_NE(State, nullptr) << DynLibLastError();
    } else if (kind == Missing) {
      EngineFolder = SharedDllFolder = Empty.Path() + "/";
    }
  }
  ~TElastiqueScope() {
    FreeElastiqueBindings();
    DynLibFree(Library);
    EngineFolder = Engine;
    SharedDllFolder = Shared;
  }
  TElastiqueScope(const TElastiqueScope&) = delete;
  TElastiqueScope& operator=(const TElastiqueScope&) = delete;

  TFakeElastiqueState* State = nullptr;  // the fake's script and record

 private:
  std::string Engine, Shared;
  TTempDir Empty;
  TLibHandle Library = nullptr;
};

// A test with the scripted library loaded: State is its script and record.
class TFakeElastiqueTest : public ::testing::Test {
 protected:
  TElastiqueScope Library{TElastiqueScope::Fake};
  TFakeElastiqueState& State = *Library.State;
};

}  // namespace kw::test
