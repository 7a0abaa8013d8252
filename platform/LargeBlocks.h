// Large blocks of memory that are written or read once from end to end, such as a whole
// sample's frames: hints that let the system serve them in fewer, larger steps.
#pragma once

#include <cstddef>

namespace kw {

// A block of at least `bytes`, aligned for the system's large pages and marked to use them;
// freed with std::free. nullptr when the memory is not there.
void* AllocateLargeBlock(size_t bytes);
// Tells the system that the bytes (of a file view, say) are about to be read in order, so
// it reads them ahead instead of page by page as they are touched.
void AdviseSequentialRead(const void* address, size_t bytes);

}  // namespace kw
