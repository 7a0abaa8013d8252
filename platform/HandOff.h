// Hand-off between two starts of the program by the same user: the first one listens on a
// Unix socket in a private runtime folder; a second start sends it a data word and a file
// name and ends. Only a peer of the same user is accepted.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kw {

// The socket's path: $XDG_RUNTIME_DIR/Quillmark/ (made 0700) or, without that variable,
// /tmp/Quillmark-<uid>/ (made 0700 and checked to be ours), plus "main-window.sock".
std::string HandOffSocketPath();
// That folder itself (empty when it cannot be made ours).
std::string PrivateRuntimeFolder();

// A lock of this user's on a named file in that folder, taken without waiting: the open file
// (-1 when another holder has it or the file cannot be made). It goes with the process, so a
// crash leaves nothing locked.
int TryUserLock(const std::string& name);
void ReleaseUserLock(int& fd);

// Sends (dataWord, bytes) to a running program. Returns true when one was listening, whether
// or not it took the data; false when none runs.
bool SendToRunningInstance(uint32_t dataWord, const std::string& bytes);

// Receives hand-offs on a thread of its own and passes each to the handler there.
class THandOffListener {
 public:
  using THandler = std::function<void(uint32_t dataWord, const std::string& bytes)>;
  THandOffListener() = default;
  ~THandOffListener();
  THandOffListener(const THandOffListener&) = delete;
  THandOffListener& operator=(const THandOffListener&) = delete;

  // Starts listening; false when the socket cannot be made or another program listens.
  bool Start(THandler handler);
  void Stop();
  bool Listening() const { return Fd >= 0; }

 private:
  void Run();
  int Fd = -1;
  int WakeFd = -1;
  std::string Path;
  THandler Handler;
  void* Thread = nullptr;
};

}  // namespace kw
