// Large blocks of memory that are written or read once from end to end, such as a whole
// sample's frames: hints that let the system serve them in fewer, larger steps.
#pragma once

#include <cstddef>

namespace kw {

// A block of at least `bytes`: a kept one released earlier that fits, or a new one aligned
// for the system's large pages and marked to use them; freed with std::free or
// ReleaseLargeBlock. Its bytes are undefined. nullptr when the memory is not there.
void* AllocateLargeBlock(size_t bytes);
// std::free, except that a large block is kept a while for AllocateLargeBlock to hand out
// again (a few blocks, a few hundred MB at most; the oldest go first).
void ReleaseLargeBlock(void* block);
// Makes a block of at least `bytes` ready on a thread of its own, its pages already written,
// and keeps it for the next AllocateLargeBlock that it fits (a large edit to come): fresh pages
// are slow to touch the first time, the kept ones are not. Nothing happens when a kept block
// fits already, a block is being made, or the size is outside what is kept.
void PrepareLargeBlock(size_t bytes);
// Frees the kept blocks, the one being made included once it is there.
void FreeKeptLargeBlocks();
// std::realloc of a block, the grown block marked to use large pages as AllocateLargeBlock's
// are. The pages the block had stay (a large block moves without a copy), so only the added
// bytes are new memory. nullptr, with the block untouched, when the memory is not there.
void* ResizeLargeBlock(void* block, size_t bytes);
// Marks the whole large pages inside a block not yet written (a container's reserved room,
// say) to use large pages when first touched; blocks under a few large pages stay as they are.
void AdviseLargePages(void* address, size_t bytes);
// Tells the system that the bytes (of a file view, say) are about to be read in order, so
// it reads them ahead instead of page by page as they are touched.
void AdviseSequentialRead(const void* address, size_t bytes);

}  // namespace kw
