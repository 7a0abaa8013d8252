#include "support/EnvironmentCheck.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>

namespace kw::test {

namespace {

using TEnvironment = std::map<std::string, std::string>;

// The outside servers the JACK and X11 tests talk to: each of those tests names its server
// itself before it starts, and the fixture's server and display stay named for the program.
bool NamesATestServer(const std::string& name) {
  return name == "DISPLAY" || name == "JACK_DEFAULT_SERVER" || name == "JACK_NO_AUDIO_RESERVATION";
}

TEnvironment CurrentEnvironment() {
  TEnvironment env;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry = *e;
    const size_t eq = entry.find('=');
    const std::string name = entry.substr(0, eq);
    if (!NamesATestServer(name)) env[name] = eq == std::string::npos ? std::string() : entry.substr(eq + 1);
  }
  return env;
}

// The values that differ, one line each: "NAME: was X, is Y" ("unset" for a missing value).
std::string Differences(const TEnvironment& before, const TEnvironment& after) {
  const auto shown = [](const TEnvironment& env, const std::string& name) {
    const auto it = env.find(name);
    return it == env.end() ? std::string("unset") : "\"" + it->second + "\"";
  };
  std::string text;
  TEnvironment names = before;
  names.insert(after.begin(), after.end());
  for (const auto& [name, value] : names) {
    const std::string was = shown(before, name), is = shown(after, name);
    if (was != is) text += name + ": was " + was + ", is " + is + "\n";
  }
  return text;
}

// A test's changes fail that test; a suite's (its set-up and tear-down) fail the program.
class TEnvironmentCheck : public ::testing::EmptyTestEventListener {
  void OnTestSuiteStart(const ::testing::TestSuite&) override { SuiteStart = CurrentEnvironment(); }
  void OnTestStart(const ::testing::TestInfo&) override { TestStart = CurrentEnvironment(); }
  void OnTestEnd(const ::testing::TestInfo&) override {
    const std::string changed = Differences(TestStart, CurrentEnvironment());
    EXPECT_EQ(changed, "") << "the test left the environment changed";
  }
  void OnTestSuiteEnd(const ::testing::TestSuite& suite) override {
    const std::string changed = Differences(SuiteStart, CurrentEnvironment());
    EXPECT_EQ(changed, "") << "the test suite " << suite.name() << " left the environment changed";
  }

  TEnvironment SuiteStart, TestStart;
};

}  // namespace

void WatchEnvironment() { ::testing::UnitTest::GetInstance()->listeners().Append(new TEnvironmentCheck); }

}  // namespace kw::test
