#include "platform/LargeBlocks.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

namespace kw {

namespace {

constexpr size_t kLargePage = size_t(2) << 20;
// Smaller blocks gain nothing from large pages.
constexpr size_t kLargeBlockMin = size_t(8) << 20;

// Freed large blocks kept for the next large request: memory the process has written costs
// nothing to write again, while fresh pages are cleared and mapped one by one (slow under a
// hypervisor). A few blocks at most, and never more than this much memory idle.
constexpr size_t kKeptBlocksMax = 2;
constexpr size_t kKeptBytesMax = size_t(256) << 20;

struct TKeptBlock {
  void* Block;
  size_t Bytes;
};

// A plain array, oldest first: it outlives the program's other statics, so the blocks stay
// reachable until the process ends.
std::mutex gKeptLock;
TKeptBlock gKept[kKeptBlocksMax + 1];
size_t gKeptCount = 0;
// The size of the block a preparing thread is making (0: none), and the signal that it is
// kept; never destroyed, as a thread may still finish while the program ends.
size_t gPreparing = 0;
std::condition_variable& PreparedSignal() {
  static auto* signal = new std::condition_variable;
  return *signal;
}

// A block of `bytes` serves a request of `request` without wasting more than as much again.
bool Fits(size_t bytes, size_t request) { return bytes >= request && bytes / 2 <= request; }

void DropKept(size_t i) {
  for (; i + 1 < gKeptCount; ++i) gKept[i] = gKept[i + 1];
  --gKeptCount;
}

// The smallest kept block that holds `bytes` without wasting more than as much again; one being
// made that would fit is waited for, as it is further along than a new block would be.
void* TakeKeptBlock(size_t bytes) {
  std::unique_lock<std::mutex> lock(gKeptLock);
  PreparedSignal().wait(lock, [bytes] { return !Fits(gPreparing, bytes); });
  size_t best = gKeptCount;
  for (size_t i = 0; i < gKeptCount; ++i)
    if (Fits(gKept[i].Bytes, bytes) && (best == gKeptCount || gKept[i].Bytes < gKept[best].Bytes))
      best = i;
  if (best == gKeptCount) return nullptr;
  void* block = gKept[best].Block;
  DropKept(best);
  return block;
}

size_t PageSize() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

size_t RoundToLargePages(size_t bytes) { return (bytes + kLargePage - 1) / kLargePage * kLargePage; }

void* NewLargeBlock(size_t rounded) {
  void* p = std::aligned_alloc(kLargePage, rounded);
  if (p) madvise(p, rounded, MADV_HUGEPAGE);
  return p;
}

// Adds a block to the kept ones; the oldest beyond the limits are handed back to be freed
// outside the lock.
size_t KeepBlock(void* block, size_t bytes, void* (&dropped)[kKeptBlocksMax + 1]) {
  size_t count = 0;
  gKept[gKeptCount++] = {block, bytes};
  size_t total = 0;
  for (size_t i = 0; i < gKeptCount; ++i) total += gKept[i].Bytes;
  while (gKeptCount > kKeptBlocksMax || total > kKeptBytesMax) {
    total -= gKept[0].Bytes;
    dropped[count++] = gKept[0].Block;
    DropKept(0);
  }
  return count;
}

// The preparing thread: the block's pages taken a few large pages per request (one request for
// all would hold the process's map while other threads wait to map memory), then kept. When
// the system cannot (short of memory, or too old to be asked), nothing is kept.
void MakePreparedBlock(size_t rounded) {
  constexpr size_t kStep = 4 * kLargePage;
  auto* block = static_cast<uint8_t*>(NewLargeBlock(rounded));
  for (size_t done = 0; block && done < rounded; done += kStep)
    if (madvise(block + done, std::min(kStep, rounded - done), MADV_POPULATE_WRITE) != 0) {
      std::free(block);
      block = nullptr;
    }
  void* dropped[kKeptBlocksMax + 1];
  size_t count = 0;
  {
    std::lock_guard<std::mutex> lock(gKeptLock);
    if (block) count = KeepBlock(block, malloc_usable_size(block), dropped);
    gPreparing = 0;
  }
  PreparedSignal().notify_all();
  for (size_t i = 0; i < count; ++i) std::free(dropped[i]);
}

}  // namespace

void* AllocateLargeBlock(size_t bytes) {
  if (bytes < kLargeBlockMin) return std::malloc(bytes > 0 ? bytes : 1);
  if (void* kept = TakeKeptBlock(bytes)) return kept;
  const size_t rounded = RoundToLargePages(bytes);
  void* p = NewLargeBlock(rounded);
  if (!p) {
    // Idle kept blocks give way before a request is refused.
    FreeKeptLargeBlocks();
    p = NewLargeBlock(rounded);
  }
  return p;
}

void PrepareLargeBlock(size_t bytes) {
  const size_t rounded = RoundToLargePages(bytes);
  if (bytes < kLargeBlockMin || rounded > kKeptBytesMax) return;
  {
    std::lock_guard<std::mutex> lock(gKeptLock);
    if (gPreparing) return;
    for (size_t i = 0; i < gKeptCount; ++i)
      if (Fits(gKept[i].Bytes, bytes)) return;
    gPreparing = rounded;
  }
  try {
    std::thread(MakePreparedBlock, rounded).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the edit takes fresh memory as before.
    {
      std::lock_guard<std::mutex> lock(gKeptLock);
      gPreparing = 0;
    }
    PreparedSignal().notify_all();
  }
}

void* ResizeLargeBlock(void* block, size_t bytes) {
  void* p = std::realloc(block, bytes > 0 ? bytes : 1);
  if (!p) {
    FreeKeptLargeBlocks();
    p = std::realloc(block, bytes > 0 ? bytes : 1);
  }
  if (p) AdviseLargePages(p, bytes);
  return p;
}

void ReleaseLargeBlock(void* block) {
  if (!block) return;
  const size_t bytes = malloc_usable_size(block);
  if (bytes < kLargeBlockMin || bytes > kKeptBytesMax) {
    std::free(block);
    return;
  }
  void* dropped[kKeptBlocksMax + 1];
  size_t count = 0;
  {
    std::lock_guard<std::mutex> lock(gKeptLock);
    count = KeepBlock(block, bytes, dropped);
  }
  for (size_t i = 0; i < count; ++i) std::free(dropped[i]);
}

void FreeKeptLargeBlocks() {
  std::unique_lock<std::mutex> lock(gKeptLock);
  PreparedSignal().wait(lock, [] { return gPreparing == 0; });
  for (size_t i = 0; i < gKeptCount; ++i) std::free(gKept[i].Block);
  gKeptCount = 0;
}

void AdviseLargePages(void* address, size_t bytes) {
  if (!address || bytes < kLargeBlockMin) return;
  // Only whole large pages inside the block can be marked.
  const uintptr_t first = (reinterpret_cast<uintptr_t>(address) + kLargePage - 1) / kLargePage * kLargePage;
  const uintptr_t end = (reinterpret_cast<uintptr_t>(address) + bytes) / kLargePage * kLargePage;
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

void AdviseSequentialRead(const void* address, size_t bytes) {
  if (!address || bytes == 0) return;
  const uintptr_t page = PageSize();
  const uintptr_t first = reinterpret_cast<uintptr_t>(address) / page * page;
  const uintptr_t end = reinterpret_cast<uintptr_t>(address) + bytes;
  madvise(reinterpret_cast<void*>(first), end - first, MADV_SEQUENTIAL);
  madvise(reinterpret_cast<void*>(first), end - first, MADV_WILLNEED);
}

}  // namespace kw
