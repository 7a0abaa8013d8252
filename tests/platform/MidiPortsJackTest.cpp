#include "platform/MidiPorts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/BackgroundProgram.h"
#include "support/ChildProcess.h"
#include "support/JackTestServer.h"

namespace kw {
namespace {

using test::WaitFor;

// Index of an input port of that name, -1 when the enumerator does not list it.
int32_t FindInput(TMidiPortEnumerator& ports, const std::string& name) {
  const int32_t n = ports.InputCount();
  for (int32_t i = 0; i < n; ++i) {
    std::string s;
    if (ports.InputName(i, s) && s == name) return i;
  }
  return -1;
}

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

}  // namespace
}  // namespace kw
