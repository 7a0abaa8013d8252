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
