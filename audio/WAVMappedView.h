// Windows over the frames of a file-mapped sample. Every reader of a mapped sample (the
// sample's own cached view, a resampler, the streaming thread, a long operation) maps the
// frames it needs through a view of its own; each view belongs to one thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kw {

class TWAVSample;

struct TWAVMappedView {
  int64_t Offset = 0;        // file offset of the window (a multiple of the granularity)
  int64_t Size = 0;          // window bytes; the prefetch view keeps 1 here as a "used" mark
  uint8_t* Base = nullptr;   // the mapped window, or nullptr
  uint8_t* Frame0 = nullptr; // where frame 0 would lie: Base + DataOffset - Offset
  size_t MappedBytes = 0;    // bytes actually mapped at Base
  size_t FileBytes = 0;      // of those, the bytes that came from the file
  uint64_t MappingId = 0;    // which mapping the window belongs to
  uint64_t SizeVersion = 0;  // the mapping's size version when the window was mapped
};

// The address of frame `first`, valid through frame `last` (both clamped into the sample);
// nullptr for an empty sample or when the window cannot be mapped (the view is then cleared).
// A window kept from an earlier call is mapped again when the file no longer holds what it
// took: by asking the system each time, or with askSystem false (the audio thread) only when
// the file's known size changed or the frames reach past what the window took from the file.
uint8_t* MapFrames(TWAVMappedView& view, TWAVSample& sample, int32_t first, int32_t last, bool askSystem = true);
void ClearMappedView(TWAVMappedView& view);
void ReleaseMappedView(TWAVMappedView& view);
// Maps the next window of about 300 ms after the one mapped before, within first..last, and
// reads its pages once. True when a window was mapped.
bool PrefetchMappedView(TWAVMappedView& view, TWAVSample& sample, int32_t first, int32_t last);

// The mapping unit (read from the platform at load time).
extern uint32_t AllocationGranularity;

}  // namespace kw
