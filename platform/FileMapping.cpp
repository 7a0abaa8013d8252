/*
 * Maps read-only windows of regular files and notices when a file's size changes while it is open.
 * A TFileMapping owns one descriptor, and every fresh look at the size goes through
 * FileMappingSize, which records what it finds for the calls that read the last known values
 * without asking the system. Views are independent of the mapping: they outlive CloseFileMapping
 * and must be released with UnmapFileView.
 */
#include "platform/FileMapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <vector>

namespace kw {

struct TFileMapping {
  int Fd = -1;
  uint64_t Id = 0;
  // Mutable, as is SizeVersion, because size queries take a const mapping yet record their result.
  mutable std::atomic<int64_t> KnownSize{-1};    // the size the last look at the file found
  mutable std::atomic<uint64_t> SizeVersion{0};  // raised whenever a look finds another size
};

namespace {

// Starts at 1 because FileMappingId answers 0 for a null mapping.
std::atomic<uint64_t> gNextMappingId{1};
std::atomic<uint32_t> gGranularity{65536};
std::atomic<TMapViewObserver> gObserver{nullptr};
std::atomic<uint64_t> gSizeQueries{0};

size_t PageSize() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

TFileMapping* WrapDescriptor(int fd) {
  auto* mapping = new TFileMapping;
  mapping->Fd = fd;
  mapping->Id = gNextMappingId.fetch_add(1);
  FileMappingSize(mapping);
  return mapping;
}

}  // namespace

TFileMapping* CreateFileMapping(const std::string& fileName, int* error) {
  int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = kMappingCannotOpen;
    return nullptr;
  }
  struct stat st {};
  // Directories, devices and empty files are refused at opening. The file can still shrink
  // afterwards, which MapFileView allows for.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
    ::close(fd);
    if (error) *error = kMappingCannotMap;
    return nullptr;
  }
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  if (error) *error = kMappingOk;
  return WrapDescriptor(fd);
}

TFileMapping* DuplicateFileMapping(const TFileMapping* mapping) {
  if (!mapping) return nullptr;
  // The copy has its own descriptor, id and size record, so either mapping can be closed without
  // affecting the other.
  int fd = ::fcntl(mapping->Fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  return WrapDescriptor(fd);
}

void CloseFileMapping(TFileMapping* mapping) {
  if (!mapping) return;
  ::close(mapping->Fd);
  delete mapping;
}

uint64_t FileMappingId(const TFileMapping* mapping) { return mapping ? mapping->Id : 0; }

int64_t FileMappingSize(const TFileMapping* mapping) {
  if (!mapping) return -1;
  gSizeQueries.fetch_add(1, std::memory_order_relaxed);
  struct stat st {};
  const int64_t size = ::fstat(mapping->Fd, &st) != 0 ? -1 : st.st_size;
  // exchange hands the old value to one thread only, so two threads that find the same new size
  // raise the version once. A failed look is stored as -1 and counts as a change. Looks finding
  // 100, 100 and 250 bytes leave the version at 1, 1 and 2.
  if (mapping->KnownSize.exchange(size) != size) mapping->SizeVersion.fetch_add(1);
  return size;
}

int64_t FileMappingKnownSize(const TFileMapping* mapping) { return mapping ? mapping->KnownSize.load() : -1; }

uint64_t FileMappingSizeVersion(const TFileMapping* mapping) { return mapping ? mapping->SizeVersion.load() : 0; }

uint64_t FileSizeQueries() { return gSizeQueries.load(std::memory_order_relaxed); }

bool FileMappingCovers(const TFileMapping* mapping, uint64_t offset, uint64_t bytes) {
  int64_t size = FileMappingSize(mapping);
  // The sign is tested first, since -1 cast to unsigned would seem to cover everything.
  return size >= 0 && static_cast<uint64_t>(size) >= offset + bytes;
}

void* MapFileView(const TFileMapping* mapping, uint64_t offset, size_t size, size_t* fileBytes) {
  if (fileBytes) *fileBytes = 0;
  // mmap accepts only file offsets that are multiples of the page size.
  if (!mapping || size == 0 || offset % PageSize() != 0) return nullptr;
  int64_t fileSize = FileMappingSize(mapping);
  if (fileSize < 0) return nullptr;
  // Reserve the whole window as zero pages, then lay the file's pages over the part the
  // file still holds. Pages wholly past the end stay anonymous, so reading them is safe.
  void* base = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return nullptr;
  size_t available = 0;
  if (static_cast<uint64_t>(fileSize) > offset) {
    uint64_t rest = static_cast<uint64_t>(fileSize) - offset;
    // For a 10000-byte file, offset 8192 and size 65536, available is 1808. With 4096-byte pages,
    // the file then backs the first page of the window and the other fifteen stay zero pages.
    available = rest < size ? static_cast<size_t>(rest) : size;
  }
  if (available > 0) {
    // MAP_FIXED replaces whatever lies in the range, which is acceptable here because the range is
    // inside the window just reserved.
    void* got = ::mmap(base, available, PROT_READ, MAP_SHARED | MAP_FIXED, mapping->Fd,
                       static_cast<off_t>(offset));
    if (got == MAP_FAILED) {
      ::munmap(base, size);
      return nullptr;
    }
  }
  if (fileBytes) *fileBytes = available;
  if (TMapViewObserver observer = gObserver.load()) observer(offset, size);
  return base;
}

void UnmapFileView(void* base, size_t size) {
  // size must be the one given to MapFileView, not its fileBytes result, so that this one call
  // removes both the file pages and the zero pages behind them.
  if (base && size > 0) ::munmap(base, size);
}

void CacheFileRange(const TFileMapping* mapping, uint64_t offset, size_t size) {
  if (!mapping) return;
  // The bytes read are thrown away; reading them is what brings the range into the system's file
  // cache. One buffer per thread avoids both locking and repeated allocation.
  thread_local std::vector<char> scratch(65536);
  while (size > 0) {
    size_t chunk = size < scratch.size() ? size : scratch.size();
    // pread leaves the file position alone, which matters because duplicated descriptors share it.
    ssize_t n = ::pread(mapping->Fd, scratch.data(), chunk, static_cast<off_t>(offset));
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      break;  // the end of the file, or an error: nothing more to cache
    }
    offset += static_cast<uint64_t>(n);
    size -= static_cast<size_t>(n);
  }
}

uint32_t GetAllocationGranularity() { return gGranularity.load(); }

bool SetAllocationGranularity(uint32_t granularity) {
  // A power of two has no bits in common with the number below it: 65536 & 65535 is 0. Zero would
  // pass that test, so it is excluded separately. The page-size condition keeps offsets aligned to
  // the granularity acceptable to MapFileView.
  if (granularity == 0 || (granularity & (granularity - 1)) != 0 || granularity % PageSize() != 0)
    return false;
  gGranularity.store(granularity);
  return true;
}

void SetMapViewObserver(TMapViewObserver observer) { gObserver.store(observer); }

}  // namespace kw
