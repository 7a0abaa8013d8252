/*
 * Passes a data word and a byte string from a second start of the program to the first over a Unix
 * socket. The sender writes a header of two 32-bit numbers (data word, length), then the bytes,
 * and waits for a one-byte answer. The listener's thread serves one client at a time and answers
 * after the handler returns. Socket and lock files share a folder that must be private to the
 * user; without it, neither works.
 */
#include "platform/HandOff.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace kw {

namespace {

// The sender cuts longer data to this length, and the listener drops a message whose header claims
// more: 70000 bytes are sent as 65536.
constexpr uint32_t kMaxPayload = 64 * 1024;

// Makes dir with mode 0700 when missing and checks that it is a real folder owned by us
// that nobody else can enter.
bool PrivateFolder(const std::string& dir) {
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  // lstat, not stat, so a symbolic link planted under this name is refused rather than followed.
  if (lstat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

bool FillAddress(sockaddr_un& addr, const std::string& path) {
  // The path needs room for its terminating zero, so one exactly as long as sun_path is refused
  // too.
  if (path.empty() || path.size() >= sizeof(addr.sun_path)) return false;
  std::memset(&addr, 0, sizeof(addr));
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // MSG_NOSIGNAL makes a vanished peer an error here instead of a SIGPIPE that would end the
    // process.
    ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A size of 0 succeeds without waiting, so a message with no bytes is still handed on.
bool ReadAll(int fd, void* data, size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, 2000) <= 0) return false;  // a silent peer cannot hold the listener
    ssize_t n = recv(fd, p, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

int ConnectTo(const std::string& path) {
  sockaddr_un addr;
  if (!FillAddress(addr, path)) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::string PrivateRuntimeFolder() {
  std::string dir;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A relative value is ignored in favour of /tmp. When the folder chosen here fails the check,
  // the other is not tried.
  if (runtime && *runtime == '/') dir = std::string(runtime) + "/Quillmark";
  else dir = "/tmp/Quillmark-" + std::to_string(getuid());
  if (!PrivateFolder(dir)) return std::string();
  return dir;
}

std::string HandOffSocketPath() {
  const std::string dir = PrivateRuntimeFolder();
  return dir.empty() ? dir : dir + "/main-window.sock";
}

int TryUserLock(const std::string& name) {
  const std::string dir = PrivateRuntimeFolder();
  if (dir.empty()) return -1;
  const int fd = open((dir + "/" + name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  // The lock belongs to this open descriptor, so the caller must keep it open as long as the lock
  // is needed.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void ReleaseUserLock(int& fd) {
  if (fd < 0) return;
  flock(fd, LOCK_UN);
  close(fd);
  // Marks the lock as released, so a second call does nothing.
  fd = -1;
}

bool SendToRunningInstance(uint32_t dataWord, const std::string& bytes) {
  int fd = ConnectTo(HandOffSocketPath());
  if (fd < 0) return false;
  uint32_t header[2] = {dataWord, static_cast<uint32_t>(std::min<size_t>(bytes.size(), kMaxPayload))};
  WriteAll(fd, header, sizeof(header)) && WriteAll(fd, bytes.data(), header[1]);
  // The answer's arrival is not checked: a connection already proves that a listener exists, and
  // the wait gives up after two seconds of silence.
  char ack;
  ReadAll(fd, &ack, 1);
  close(fd);
  return true;
}

THandOffListener::~THandOffListener() { Stop(); }

bool THandOffListener::Start(THandler handler) {
  // While already listening, the new handler is ignored and the old one stays.
  if (Fd >= 0) return true;
  Path = HandOffSocketPath();
  sockaddr_un addr;
  if (!FillAddress(addr, Path)) return false;
  // A socket file nobody answers on is left over from a program that died.
  int probe = ConnectTo(Path);
  if (probe >= 0) {
    close(probe);
    return false;
  }
  // bind fails when the path exists, so the leftover must go first.
  unlink(Path.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, 4) != 0) {
    close(fd);
    return false;
  }
  WakeFd = eventfd(0, EFD_CLOEXEC);
  // Descriptors and handler are set before the thread starts, because Run reads them without a
  // lock.
  Fd = fd;
  Handler = std::move(handler);
  Thread = new std::thread([this] { Run(); });
  return true;
}

// Must not be called from the handler, which runs on the very thread joined here.
void THandOffListener::Stop() {
  if (Fd < 0) return;
  uint64_t one = 1;
  if (write(WakeFd, &one, sizeof(one)) < 0) {
  }
  auto* t = static_cast<std::thread*>(Thread);
  // Run polls both descriptors, so they are closed only once it has ended.
  t->join();
  delete t;
  Thread = nullptr;
  close(Fd);
  close(WakeFd);
  Fd = WakeFd = -1;
  unlink(Path.c_str());
}

void THandOffListener::Run() {
  while (true) {
    pollfd fds[2] = {{Fd, POLLIN, 0}, {WakeFd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Checked before accepting, so a stop wins over clients still waiting.
    if (fds[1].revents) return;
    int client = accept4(Fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    ucred cred{};
    socklen_t len = sizeof(cred);
    // The kernel supplies these credentials; the peer cannot state them itself.
    bool sameUser = getsockopt(client, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 &&
                    cred.uid == getuid();
    uint32_t header[2];
    // The length is checked before a buffer of that size is allocated.
    if (sameUser && ReadAll(client, header, sizeof(header)) && header[1] <= kMaxPayload) {
      std::string bytes(header[1], '\0');
      if (ReadAll(client, bytes.data(), bytes.size())) {
        Handler(header[0], bytes);
        char ack = 1;
        WriteAll(client, &ack, 1);
      }
    }
    close(client);
  }
}

}  // namespace kw
