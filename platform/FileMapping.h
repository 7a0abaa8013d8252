// Read-only file mappings and views of them: the stand-in for the system's file-mapping
// objects. A mapping holds a read-only descriptor of the file; views are windows of it
// mapped at offsets that are multiples of the allocation granularity.
//
// A file may shrink while it is mapped. A view never maps pages past the file's end as
// the size stood when it was mapped: those bytes are backed by zero pages, so frames past
// the end read as silence instead of faulting. `FileMappingCovers` tells a user of an old
// view whether the file still holds everything the view took from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kw {

struct TFileMapping;  // opaque; owned by whoever created or duplicated it

// Result of `CreateFileMapping`.
enum TFileMappingError : int {
  kMappingOk = 0,
  kMappingCannotOpen = 1,  // the file does not exist or cannot be read
  kMappingCannotMap = 4,   // not a regular file, or empty
};

// Opens the file read-only and makes a mapping of it; nullptr and the error on failure.
TFileMapping* CreateFileMapping(const std::string& fileName, int* error = nullptr);
// A second, independent mapping of the same open file (its own descriptor).
TFileMapping* DuplicateFileMapping(const TFileMapping* mapping);
void CloseFileMapping(TFileMapping* mapping);

// A number that identifies the mapping for as long as the process runs (never reused).
uint64_t FileMappingId(const TFileMapping* mapping);
// The file's size as it stands now (asked of the system); -1 when it cannot be read.
int64_t FileMappingSize(const TFileMapping* mapping);
// The size the last FileMappingSize found, and a number that changes whenever a look finds
// another size: read without asking the system, for readers that must not make system
// calls (the audio thread). Whoever looks at the file keeps them current.
int64_t FileMappingKnownSize(const TFileMapping* mapping);
uint64_t FileMappingSizeVersion(const TFileMapping* mapping);
// How many times the system was asked for a file's size (tests count them).
uint64_t FileSizeQueries();
// True while the file still holds at least offset + bytes bytes.
bool FileMappingCovers(const TFileMapping* mapping, uint64_t offset, uint64_t bytes);

// Maps `size` bytes from `offset` (a multiple of the allocation granularity) read-only.
// Bytes past the file's current end read as zero. `fileBytes`, when given, receives how
// many bytes of the view come from the file. nullptr on failure.
void* MapFileView(const TFileMapping* mapping, uint64_t offset, size_t size, size_t* fileBytes = nullptr);
void UnmapFileView(void* base, size_t size);
// Reads the bytes offset..offset+size of the file through its descriptor, so that they are
// in the system's file cache for the views; reads nothing past the file's end and never
// faults, whatever happens to the file meanwhile.
void CacheFileRange(const TFileMapping* mapping, uint64_t offset, size_t size);

// The unit of mapping offsets. 65536 unless set otherwise; a new value must be a power of
// two and a multiple of the page size, else it is refused (false).
uint32_t GetAllocationGranularity();
bool SetAllocationGranularity(uint32_t granularity);

// Tests watch which windows get mapped: the observer is called with every view's offset and
// size (nullptr to stop).
using TMapViewObserver = void (*)(uint64_t offset, size_t size);
void SetMapViewObserver(TMapViewObserver observer);

}  // namespace kw
