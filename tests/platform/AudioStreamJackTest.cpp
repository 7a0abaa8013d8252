// The system's default output when a JACK server runs (the fixture's): the stream
// plays through JACK, and the server lists its ports under the program's name.
#include "platform/AudioStream.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <memory>
#include <string>
#include <vector>

#include "support/JackTestServer.h"

namespace kw {
namespace {

// The audio output ports of the server whose names match the pattern.
std::vector<std::string> OutputPorts(jack_client_t* client, const char* pattern) {
  std::vector<std::string> names;
  const char** ports = jack_get_ports(client, pattern, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
  for (size_t i = 0; ports && ports[i]; ++i) names.push_back(ports[i]);
  if (ports) jack_free(ports);
  return names;
}

TEST(AudioStreamJack, TheDefaultOutputsPortsCarryTheProgramsName) {
  if (!test::UseJackTestServer()) GTEST_SKIP() << "no JACK server installed";
  jack_client_t* watch = jack_client_open("kwstreamwatch", JackNoStartServer, nullptr);
  ASSERT_NE(watch, nullptr) << "the fixture's server runs";
  std::string error;
  std::unique_ptr<TStreamDevice> device = OpenStreamDevice(sbDefault, 0, 48000, true, error);
  ASSERT_NE(device, nullptr) << error;
  TStreamBuffer buffer(4096, 8);
  ASSERT_TRUE(device->Start(&buffer));
  EXPECT_TRUE(test::WaitFor([&] { return OutputPorts(watch, "^Veldane(-[0-9]+)?:").size() >= 2; }))
      << "two output ports of the program";
  EXPECT_TRUE(OutputPorts(watch, "^RtApiJack").empty()) << "none named after the sound library";
  device->Stop();
  device.reset();
  jack_client_close(watch);
}

}  // namespace
}  // namespace kw
