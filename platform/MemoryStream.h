// A read-only std::istream over bytes held elsewhere (clipboard blocks, files read whole);
// the bytes must outlive the stream. Seeking works, so readers can learn what remains.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <streambuf>

namespace kw {

class TMemoryReadBuf : public std::streambuf {
 public:
  TMemoryReadBuf(const void* data, size_t size) {
    char* p = const_cast<char*>(static_cast<const char*>(data));
    setg(p, p, p + size);
  }

 protected:
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
    if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
    off_type base = dir == std::ios_base::beg ? 0 : dir == std::ios_base::cur ? gptr() - eback() : egptr() - eback();
    off_type target = base + off;
    if (target < 0 || target > egptr() - eback()) return pos_type(off_type(-1));
    setg(eback(), eback() + target, egptr());
    return pos_type(target);
  }
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
    return seekoff(off_type(pos), std::ios_base::beg, which);
  }
};

class TMemoryReadStream : public std::istream {
 public:
  TMemoryReadStream(const void* data, size_t size) : std::istream(nullptr), fBuf(data, size) { rdbuf(&fBuf); }

 private:
  TMemoryReadBuf fBuf;
};

}  // namespace kw
