/*
 * Wraps the host's stream as an ordinary stream and copies whole projects between it and memory.
 * Reads and writes loop over the host's calls until the count is met or the host stops; the two
 * copy functions build on that and use Seek to find sizes and positions.
 */
#include "gui/base/IStreamToStream.h"

#include <algorithm>
#include <climits>

namespace kw {

// The host's calls take 32-bit counts; larger requests go in pieces.
int64_t TIStreamToStream::Read(void* buffer, int64_t count) {
  if (!Host) return 0;
  int64_t done = 0;
  while (done < count) {
    int32_t part = static_cast<int32_t>(std::min<int64_t>(count - done, INT_MAX));
    int32_t n = Host->Read(static_cast<uint8_t*>(buffer) + done, part);
    if (n <= 0) break;
    // The host's answer is capped at what was asked, so done cannot pass count.
    done += std::min(n, part);
  }
  return done;
}

int64_t TIStreamToStream::Write(const void* buffer, int64_t count) {
  if (!Host) return 0;
  int64_t done = 0;
  while (done < count) {
    int32_t part = static_cast<int32_t>(std::min<int64_t>(count - done, INT_MAX));
    int32_t n = Host->Write(static_cast<const uint8_t*>(buffer) + done, part);
    if (n <= 0) break;
    done += std::min(n, part);
  }
  return done;
}

int64_t TIStreamToStream::Seek(int64_t offset, TSeekOrigin origin) {
  return Host ? Host->Seek(offset, static_cast<int32_t>(origin)) : -1;
}

}  // namespace kw

namespace kw {

bool CopyHostStreamToMemory(TIStreamToStream& host, TMemoryStream& into) {
  into.Clear();
  const int64_t pos = host.Seek(0, soCurrent);
  const int64_t end = pos < 0 ? -1 : host.Seek(0, soEnd);
  // Measuring moved the host to its end, so it must return to the start before reading.
  if (end >= 0 && host.Seek(pos, soBeginning) != pos) return false;
  constexpr int64_t kPiece = 1 << 20;
  if (end >= 0) {
    const int64_t size = end - pos;
    if (size < 0 || size > kMaxHostProjectBytes) return false;
    into.SetSize(size);
    for (int64_t done = 0; done < size;) {
      const int64_t n = host.Read(into.Memory() + done, std::min(size - done, kPiece));
      // The size is known here, so an early stop means lost data and fails the copy.
      if (n <= 0) return false;
      done += n;
    }
  } else {
    for (int64_t done = 0;;) {
      if (done >= kMaxHostProjectBytes) return false;
      // Room for one more piece is made before each read and cut back to what arrived.
      into.SetSize(done + kPiece);
      const int64_t n = host.Read(into.Memory() + done, kPiece);
      if (n <= 0) {
        into.SetSize(done);
        break;
      }
      done += n;
      into.SetSize(done);
    }
  }
  into.SetPosition(0);
  return true;
}

bool CopyMemoryToHostStream(TMemoryStream& data, TIStreamToStream& host) {
  const int64_t size = static_cast<int64_t>(data.Bytes().size());
  const int64_t start = host.Seek(0, soCurrent);
  if (host.Write(data.Memory(), size) != size) return false;
  // With a start of 100 and data's position at 40, the host is left at 140.
  if (start >= 0) host.Seek(start + data.Position(), soBeginning);
  return true;
}

}  // namespace kw
