#include "platform/LargeBlocks.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>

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

void DropKept(size_t i) {
  for (; i + 1 < gKeptCount; ++i) gKept[i] = gKept[i + 1];
  --gKeptCount;
}

// The smallest kept block that holds `bytes` without wasting more than as much again.
void* TakeKeptBlock(size_t bytes) {
  std::lock_guard<std::mutex> lock(gKeptLock);
  size_t best = gKeptCount;
  for (size_t i = 0; i < gKeptCount; ++i)
    if (gKept[i].Bytes >= bytes && gKept[i].Bytes / 2 <= bytes && (best == gKeptCount || gKept[i].Bytes < gKept[best].Bytes))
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

}  // namespace

void* AllocateLargeBlock(size_t bytes) {
  if (bytes < kLargeBlockMin) return std::malloc(bytes > 0 ? bytes : 1);
  if (void* kept = TakeKeptBlock(bytes)) return kept;
  const size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
  void* p = std::aligned_alloc(kLargePage, rounded);
  if (!p) {
    // Idle kept blocks give way before a request is refused.
    FreeKeptLargeBlocks();
    p = std::aligned_alloc(kLargePage, rounded);
  }
  if (p) madvise(p, rounded, MADV_HUGEPAGE);
  return p;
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
    gKept[gKeptCount++] = {block, bytes};
    size_t total = 0;
    for (size_t i = 0; i < gKeptCount; ++i) total += gKept[i].Bytes;
    while (gKeptCount > kKeptBlocksMax || total > kKeptBytesMax) {
      total -= gKept[0].Bytes;
      dropped[count++] = gKept[0].Block;
      DropKept(0);
    }
  }
  for (size_t i = 0; i < count; ++i) std::free(dropped[i]);
}

void FreeKeptLargeBlocks() {
  std::lock_guard<std::mutex> lock(gKeptLock);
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
