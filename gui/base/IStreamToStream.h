// A stream over the host's own storage, so the project reader and writer can load from and
// save to it like any other stream.
#pragma once

#include <cstdint>

#include "core/Stream.h"
#include "core/TarloComInstance.h"

namespace kw {

class TIStreamToStream : public TStream {
 public:
  explicit TIStreamToStream(IHostStream* host) : Host(host) {}

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

 private:
  IHostStream* Host;
};

// The most a project in the host's storage may hold.
constexpr int64_t kMaxHostProjectBytes = int64_t(1) << 30;

// Copies the host's stream from its position to its end into memory (from its start).
// False when the stream claims more than kMaxHostProjectBytes (nothing is allocated for
// such a claim) or delivers less than it claims: a failed read is never taken for the end.
// A stream that cannot tell its size is read to its end, up to the same bound.
bool CopyHostStreamToMemory(TIStreamToStream& host, TMemoryStream& into);
// Writes the whole of data into the host's stream, then leaves the host's stream where data's
// position is, counted from where the writing began (a writer that went back to patch a length
// left data just behind it); false when the host took less.
bool CopyMemoryToHostStream(TMemoryStream& data, TIStreamToStream& host);

}  // namespace kw
