/*
 * Implements byte streams over a growable vector, a borrowed memory block and a POSIX file
 * descriptor. The base class builds sizing, exact-count transfers and copying on the virtual Read,
 * Write and Seek. Each stream has one position, shared by reading and writing and advanced by the
 * bytes moved. Low-level calls report trouble as short counts, -1 or false; ReadBuffer,
 * WriteBuffer and the file constructor raise EStreamError instead, which LoadFromFile and
 * SaveToFile turn into false.
 */
#include "core/Stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kw {

// Seeks to the end and back, so the position is kept; a stream that cannot seek gives -1.
int64_t TStream::Size() {
  int64_t pos = Seek(0, soCurrent);
  int64_t end = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return end;
}

bool TStream::SetSize(int64_t) { return false; }

void TStream::ReadBuffer(void* buffer, int64_t count) {
  if (count > 0 && Read(buffer, count) != count) throw EStreamError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count > 0 && Write(buffer, count) != count) throw EStreamError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  // Zero rewinds and takes the whole source; other counts start at its current position. 150000
  // bytes move as 65536, 65536 and 18928.
  if (count == 0) {
    source.Seek(0, soBeginning);
    count = source.Size();
  }
  uint8_t buf[65536];
  int64_t left = count;
  while (left > 0) {
    int64_t n = std::min<int64_t>(left, sizeof(buf));
    source.ReadBuffer(buf, n);
    WriteBuffer(buf, n);
    left -= n;
  }
  return count;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || Pos >= Size()) return 0;
  int64_t n = std::min(count, Size() - Pos);
  std::memcpy(buffer, Data.data() + Pos, static_cast<size_t>(n));
  Pos += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // Pos may lie past the end after Seek, and resize zero-fills the gap: size 10, Pos 15 and count
  // 4 give size 19.
  if (Pos + count > Size()) Data.resize(static_cast<size_t>(Pos + count));
  std::memcpy(Data.data() + Pos, buffer, static_cast<size_t>(count));
  Pos += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? Pos : Size();
  int64_t p = base + offset;
  if (p < 0) return -1;
  Pos = p;
  return Pos;
}

bool TMemoryStream::SetSize(int64_t size) {
  if (size < 0) return false;
  Data.resize(static_cast<size_t>(size));
  // Otherwise the next write would grow the block again over the part just cut off.
  if (Pos > size) Pos = size;
  return true;
}

bool TMemoryStream::LoadFromFile(const std::string& fileName) {
  try {
    TFileStream f(fileName, fmOpenRead);
    LoadFromStream(f);
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}

bool TMemoryStream::SaveToFile(const std::string& fileName) {
  try {
    TFileStream f(fileName, fmCreate);
    f.WriteBuffer(Data.data(), Size());
    return f.Flush();
  } catch (const EStreamError&) {
    return false;
  }
}

void TMemoryStream::LoadFromStream(TStream& source) {
  source.Seek(0, soBeginning);
  int64_t n = source.Size();
  // A size of -1 becomes an empty block, and ReadBuffer then ignores the negative count.
  Data.resize(static_cast<size_t>(std::max<int64_t>(n, 0)));
  Pos = 0;
  source.ReadBuffer(Data.data(), n);
}

int64_t TReadOnlyMemoryStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || Pos >= Length) return 0;
  int64_t n = std::min(count, Length - Pos);
  std::memcpy(buffer, Data + Pos, static_cast<size_t>(n));
  Pos += n;
  return n;
}

int64_t TReadOnlyMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? Pos : Length;
  int64_t p = base + offset;
  if (p < 0) return -1;
  Pos = p;
  return Pos;
}

TFileStream::TFileStream(const std::string& fileName, uint32_t mode) : Name(fileName) {
  int flags = O_CLOEXEC;
  // Tested as a whole value first, because the low two bits of fmCreate are 0 and would pass for
  // fmOpenRead.
  if (mode == fmCreate) flags |= O_RDWR | O_CREAT | O_TRUNC;
  else if ((mode & 3) == fmOpenWrite) flags |= O_WRONLY;
  else if ((mode & 3) == fmOpenReadWrite) flags |= O_RDWR;
  else flags |= O_RDONLY;
  Fd = open(fileName.c_str(), flags, 0644);
  if (Fd < 0)
    throw EStreamError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
  struct stat st;
  // Opening a directory for reading succeeds, so it is refused here. The destructor does not run
  // when a constructor throws, so the descriptor must be closed first.
  if (fstat(Fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(Fd);
    Fd = -1;
    throw EStreamError("Cannot open file \"" + fileName + "\". " + std::strerror(EISDIR));
  }
}

TFileStream::~TFileStream() {
  if (Fd >= 0) close(Fd);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    ssize_t n = read(Fd, static_cast<uint8_t*>(buffer) + done, static_cast<size_t>(count - done));
    // A signal before any byte moved is retried; end of file or an error ends the loop with a
    // short count.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    ssize_t n = write(Fd, static_cast<const uint8_t*>(buffer) + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
  off_t r = lseek(Fd, offset, whence);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

bool TFileStream::SetSize(int64_t size) { return size >= 0 && ftruncate(Fd, size) == 0; }

bool TFileStream::Flush() { return fsync(Fd) == 0; }

bool TFileStream::CloseFile() {
  if (Fd < 0) return true;
  const int fd = Fd;
  // Cleared before closing so that the destructor cannot close the same number again after the
  // system has reused it.
  Fd = -1;
  return close(fd) == 0;
}

}  // namespace kw
