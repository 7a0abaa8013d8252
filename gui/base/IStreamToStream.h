// A stream over the host's own storage, so the project reader and writer can load from and
// save to it like any other stream.
#pragma once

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

}  // namespace kw
