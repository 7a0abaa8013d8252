#include "platform/MidiPorts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/BackgroundProgram.h"
#include "support/ChildProcess.h"
#include "support/JackTestServer.h"
#include "support/TempDir.h"

namespace kw {
namespace {

using test::WaitFor;

// Index of an input or output port of that name, -1 when the enumerator does not list it.
int32_t FindPort(TMidiPortEnumerator& ports, const std::string& name, bool input) {
  const int32_t n = input ? ports.InputCount() : ports.OutputCount();
  for (int32_t i = 0; i < n; ++i) {
    std::string s;
    if ((input ? ports.InputName(i, s) : ports.OutputName(i, s)) && s == name) return i;
  }
  return -1;
}
int32_t FindInput(TMidiPortEnumerator& ports, const std::string& name) { return FindPort(ports, name, true); }
int32_t FindOutput(TMidiPortEnumerator& ports, const std::string& name) { return FindPort(ports, name, false); }

TEST(MidiPortsJack, APortOfAnotherClientIsListedOpenedAndItsComingAndGoingIsTold) {
  if (!test::UseJackTestServer() || test::FindProgram("jack_midiseq").empty())
    GTEST_SKIP() << "no JACK server installed";
  std::unique_ptr<TMidiPortEnumerator> ports = CreateSystemMidiPorts(TMidiApi::Jack);
  std::atomic<int> changes{0};
  ports->SetPortsChangedHandler([&] { changes++; });
  ASSERT_EQ(FindInput(*ports, "kwtest_seq:out"), -1);

  // A second client with one MIDI output port, playing note 60 twice a second.
  test::TBackgroundProgram seq({"jack_midiseq", "kwtest_seq", "24000", "0", "60", "2000"});
  ASSERT_TRUE(seq.Started());
  ASSERT_TRUE(WaitFor([&] { return FindInput(*ports, "kwtest_seq:out") >= 0; }));
  EXPECT_TRUE(WaitFor([&] { return changes > 0; }));

  std::atomic<int> noteOns{0};
  std::string error;
  auto in = ports->OpenInput(FindInput(*ports, "kwtest_seq:out"),
                             [&](const uint8_t* data, size_t size, double) {
                               if (size == 3 && (data[0] & 0xF0) == 0x90 && data[1] == 60 && data[2] > 0) noteOns++;
                             },
                             error);
  ASSERT_NE(in, nullptr) << error;
  EXPECT_TRUE(WaitFor([&] { return noteOns > 0; }));
  // The program's own ports are not listed.
  for (int32_t i = 0, n = ports->InputCount(); i < n; ++i) {
    std::string s;
    if (ports->InputName(i, s)) {
      EXPECT_NE(s.rfind("Veldane", 0), 0u) << s;
    }
  }
  in.reset();

  const int before = changes;
  seq.Stop();
  EXPECT_TRUE(WaitFor([&] { return changes > before; }));
  EXPECT_TRUE(WaitFor([&] { return FindInput(*ports, "kwtest_seq:out") < 0; }));
  // The mapper's place has no port.
  EXPECT_EQ(ports->OpenOutput(MIDI_MAPPER, error), nullptr);
  EXPECT_FALSE(error.empty());
}

TEST(MidiPortsJack, WhatIsSentRightAfterAnOutputOpensArrives) {
  if (!test::UseJackTestServer() || test::FindProgram("jack_midi_dump").empty() || test::FindProgram("stdbuf").empty())
    GTEST_SKIP() << "no JACK server installed";
  test::TTempDir dir;
  // A synchronous server: no cycle a loaded machine makes late loses a message on its own.
  test::TOwnJackServer server("kwfirstsend", 2, 2, dir.File("jackd.log"), 256, true);
  ASSERT_TRUE(server.Running());
  server.Use();
  const std::string dump = dir.File("dump.txt");
  // Another client that writes every message reaching its input port, one a line.
  test::TBackgroundProgram monitor({"sh", "-c", "exec stdbuf -oL jack_midi_dump kwtest_dump > '" + dump + "'"});
  ASSERT_TRUE(monitor.Started());
  std::unique_ptr<TMidiPortEnumerator> ports = CreateSystemMidiPorts(TMidiApi::Jack);
  ASSERT_TRUE(WaitFor([&] { return FindOutput(*ports, "kwtest_dump:input") >= 0; }));
  // Each open connects anew: a note sent at once must not go out before the connection counts.
  // The ports stay open till the end, so that no note meets a port closing.
  constexpr int kRounds = 12;
  std::vector<std::unique_ptr<TMidiOutPort>> outs;
  for (int round = 0; round < kRounds; ++round) {
    std::string error;
    outs.push_back(ports->OpenOutput(FindOutput(*ports, "kwtest_dump:input"), error));
    ASSERT_NE(outs.back(), nullptr) << error;
    EXPECT_TRUE(outs.back()->SendShort(0x7F0090u | uint32_t(40 + round) << 8));
  }
  auto received = [&] {
    std::ifstream in(dump);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int found = 0;
    for (int round = 0; round < kRounds; ++round) {
      char note[24];
      std::snprintf(note, sizeof note, ": 90 %02x 7f", 40 + round);
      found += text.find(note) != std::string::npos;
    }
    return found;
  };
  EXPECT_TRUE(WaitFor([&] { return received() == kRounds; }, 5000)) << received() << " of " << kRounds << " arrived";
  outs.clear();
  ports.reset();
  monitor.Stop();
  test::UseJackTestServer();
}

}  // namespace
}  // namespace kw
