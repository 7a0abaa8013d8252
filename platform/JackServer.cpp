#include "platform/JackServer.h"

#include <jack/jack.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace kw {

namespace {

// JACK 2 names its versions 1.9.x; PipeWire's library says so in its version text.
bool IsJack2Library() {
  const char* version = jack_get_version_string();
  return version && std::strncmp(version, "1.9.", 4) == 0 && !std::strstr(version, "PipeWire");
}

}  // namespace

std::string JackServerSocketPath() {
  const char* env = std::getenv("JACK_DEFAULT_SERVER");
  std::string name = env && *env ? env : "default";
  // The library writes slashes in a server name as underscores.
  for (char& c : name)
    if (c == '/' || c == '\\') c = '_';
  std::string path = "/dev/shm/jack_" + name + "_";
  if (!std::getenv("JACK_PROMISCUOUS_SERVER")) path += std::to_string(getuid()) + "_";
  return path + "0";
}

bool JackServerAnswers() {
  if (!IsJack2Library()) return true;
  const std::string path = JackServerSocketPath();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) return true;  // not ours to judge: the library's open decides
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return true;
  // The server takes a connection that opens no client as a server check and drops it.
  const bool answers = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return answers;
}

}  // namespace kw
