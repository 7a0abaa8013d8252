#include "platform/LargeBlocks.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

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

std::mutex gKeptLock;
std::vector<TKeptBlock> gKept;  // oldest first

// The smallest kept block that holds `bytes` without wasting more than as much again.
void* TakeKeptBlock(size_t bytes) {
  std::lock_guard<std::mutex> lock(gKeptLock);
  auto best = gKept.end();
  for (auto it = gKept.begin(); it != gKept.end(); ++it)
    if (it->Bytes >= bytes && it->Bytes / 2 <= bytes && (best == gKept.end() || it->Bytes < best->Bytes)) best = it;
  if (best == gKept.end()) return nullptr;
  void* block = best->Block;
  gKept.erase(best);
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
  if (p) madvise(p, rounded, MADV_HUGEPAGE);
  return p;
}

void* ResizeLargeBlock(void* block, size_t bytes) {
  void* p = std::realloc(block, bytes > 0 ? bytes : 1);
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
  std::vector<void*> dropped;
  {
    std::lock_guard<std::mutex> lock(gKeptLock);
    gKept.push_back({block, bytes});
    size_t total = 0;
    for (const TKeptBlock& k : gKept) total += k.Bytes;
    while (gKept.size() > kKeptBlocksMax || total > kKeptBytesMax) {
      total -= gKept.front().Bytes;
      dropped.push_back(gKept.front().Block);
      gKept.erase(gKept.begin());
    }
  }
  for (void* p : dropped) std::free(p);
}

void FreeKeptLargeBlocks() {
  std::vector<TKeptBlock> kept;
  {
    std::lock_guard<std::mutex> lock(gKeptLock);
    kept.swap(gKept);
  }
  for (const TKeptBlock& k : kept) std::free(k.Block);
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
