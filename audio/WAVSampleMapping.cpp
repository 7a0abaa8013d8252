// File-mapped sample data: windows over the file, prefetching for disk streaming, bringing
// the frames into memory, and writing frames to a stream.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio/WAVSample.h"
#include "audio/WAVStreaming.h"
#include "core/Stream.h"
#include "platform/FileMapping.h"

namespace kw {

// Windows must start at a multiple of this value. WAVInitialize replaces the default with the
// system's own figure and should run before the first window is mapped, since kept windows are
// compared by their start.
uint32_t AllocationGranularity = 65536;

void WAVInitialize() { AllocationGranularity = GetAllocationGranularity(); }

// This only forgets the window. A view that still has a mapping must go through ReleaseMappedView,
// or the mapping leaks.
void ClearMappedView(TWAVMappedView& view) { view = TWAVMappedView(); }

void ReleaseMappedView(TWAVMappedView& view) {
  if (view.Base) UnmapFileView(view.Base, view.MappedBytes);
  ClearMappedView(view);
}

namespace {

// Maps bytes start..start+size of the sample's file into the view.
bool MapWindow(TWAVMappedView& view, const TWAVSample& s, int64_t start, int64_t size) {
  size_t fileBytes = 0;
  void* base = MapFileView(s.MappingHandle, static_cast<uint64_t>(start), static_cast<size_t>(size), &fileBytes);
  if (!base) return false;
  view.Base = static_cast<uint8_t*>(base);
  view.MappedBytes = static_cast<size_t>(size);
  view.FileBytes = fileBytes;
  // The mapping's id and size version are kept so that MapFrames can later tell whether this
  // window may be reused.
  view.MappingId = FileMappingId(s.MappingHandle);
  view.SizeVersion = FileMappingSizeVersion(s.MappingHandle);
  view.Offset = start;
  // The address frame 0 would have, which can lie outside the window. It is computed with integers
  // because pointer arithmetic beyond the mapping is undefined. With start = 65536 and DataOffset
  // = 44 it is 65492 bytes before the base.
  view.Frame0 = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(base) + s.DataOffset - start);
  return true;
}

int64_t DataEnd(const TWAVSample& s) { return s.DataOffset + s.GetDataSize(); }

}  // namespace

namespace {

// Whether a kept window still holds what the file holds; `need` bytes of it are read.
bool WindowStillValid(const TWAVMappedView& view, const TWAVSample& s, int64_t need, bool askSystem) {
  if (askSystem) return FileMappingCovers(s.MappingHandle, static_cast<uint64_t>(view.Offset), view.FileBytes);
  // Past the bytes the window took from the file, the file may have grown since: look once.
  if (need > static_cast<int64_t>(view.FileBytes)) FileMappingSize(s.MappingHandle);
  return view.SizeVersion == FileMappingSizeVersion(s.MappingHandle);
}

}  // namespace

// Returns the address of frame `first`, or null. The range is clamped to the sample, so fewer
// frames than asked for may be readable. For mapped samples the pointer lasts until the view is
// released or moved; for samples in memory it points into Data and the view is not touched.
uint8_t* MapFrames(TWAVMappedView& view, TWAVSample& s, int32_t first, int32_t last, bool askSystem) {
  if (s.Length < 1) return nullptr;
  s.ClampRange(first, last);
  if (s.IsInMemory()) return s.Data ? s.GetFramePtr(first) : nullptr;

  const int64_t g = AllocationGranularity;
  const int64_t firstByte = (static_cast<int64_t>(first) << s.FrameShift) + s.DataOffset;
  // The start is rounded down and the end up to whole units. With g = 65536, DataOffset = 44 and
  // 4-byte frames, 20000..29999 covers bytes 80044 to 120043, so start is 65536 and size 65536.
  // The minimum of two units then makes it 131072, which lets nearby requests share a window, and
  // the last limit keeps it within the sample data.
  const int64_t start = firstByte / g * g;
  int64_t size = ((static_cast<int64_t>(last) + 1) << s.FrameShift) + s.DataOffset + g - 1 - start;
  size = size / g * g;
  size = std::max(size, 2 * g);
  size = std::min(size, DataEnd(s) - start);
  if (size <= 0) return nullptr;

  const bool same = view.Base && view.MappingId == FileMappingId(s.MappingHandle) && view.Offset == start &&
                    view.Size == size;
  // A file that shrank under the window must be mapped again, with zeros past its end.
  const int64_t need = ((static_cast<int64_t>(last) + 1) << s.FrameShift) + s.DataOffset - start;
  if (!same || !WindowStillValid(view, s, need, askSystem)) {
    ReleaseMappedView(view);
    if (!MapWindow(view, s, start, size)) {
      ClearMappedView(view);
      return nullptr;
    }
    view.Size = size;
  }
  // The window starts on a unit boundary, so the distance to the first frame is added: 80044 -
  // 65536 = 14508 bytes in the example above.
  return view.Base + (firstByte - start);
}

bool PrefetchMappedView(TWAVMappedView& view, TWAVSample& s, int32_t first, int32_t last) {
  if (s.IsInMemory() || s.Length < 1) return false;
  const int64_t g = AllocationGranularity;
  // One step is about 300 ms of audio in whole units, but at least one unit. At 44100 Hz with
  // 4-byte frames that is 52920 bytes, which rounds down to nothing and so becomes 65536.
  int64_t step = static_cast<int64_t>(std::nearbyint(s.MsToSamples(300))) << s.FrameShift;
  step = std::max(step / g * g, g);
  s.ClampRange(first, last);
  int64_t a = ((static_cast<int64_t>(first) << s.FrameShift) + s.DataOffset) / g * g;
  const int64_t b = ((static_cast<int64_t>(last) << s.FrameShift) + s.DataOffset + g - 1) / g * g;
  // Size 1 marks a view that this method has already used. Each call then moves one step on from
  // the last window, kept between a and b. If the last window lies beyond b, as after a jump back,
  // prefetching restarts at a.
  const bool used = view.Size == 1;
  if (used && view.Offset <= b) a = std::min(std::max(view.Offset + step, a), b);
  const int64_t size = std::min(step, DataEnd(s) - a);
  bool mapped = false;
  if (!(used && view.Offset == a)) {
    if (view.Base) UnmapFileView(view.Base, view.MappedBytes);
    view.Base = nullptr;
    view.MappedBytes = 0;
    if (size > 0 && MapWindow(view, s, a, size)) {
      // Bring the window into the file cache; read through the descriptor, so that a file
      // shrinking meanwhile cannot fault this thread.
      CacheFileRange(s.MappingHandle, static_cast<uint64_t>(a), static_cast<size_t>(size));
      mapped = true;
    }
  }
  // The position is stored even when nothing was mapped, so the next call carries on from here.
  view.Offset = a;
  view.Size = 1;
  return mapped;
}

// The editing methods call this before touching frames, since they need a writable block in
// memory. If loading fails, the mapping is closed as well and the sample's data is freed, so
// callers must stop on false.
bool TWAVSample::LoadMappedData() {
  if (IsInMemory()) return true;
  const int32_t frames = Length, trimmed = TrimmedLength, aux = AuxLength;
  // At least one byte is requested, because malloc(0) may return null and would look like a
  // failure.
  auto* buffer = static_cast<uint8_t*>(std::malloc(std::max<size_t>(static_cast<size_t>(GetDataSize()), 1)));
  bool ok = buffer != nullptr;
  if (ok) {
    TWAVMappedView view;
    // The counter has 64 bits so that adding a block near the largest length cannot overflow.
    for (int64_t first = 0; first < frames; first += kMappedBlockFrames) {
      int32_t last = static_cast<int32_t>(std::min<int64_t>(frames - 1, first + kMappedBlockFrames - 1));
      const uint8_t* p = MapFrames(view, *this, static_cast<int32_t>(first), last);
      if (!p) {
        ok = false;
        break;
      }
      std::memcpy(buffer + (first << FrameShift), p, (static_cast<size_t>(last - first) + 1) << FrameShift);
    }
    ReleaseMappedView(view);
  }
  CloseMapping();
  if (!ok) {
    std::free(buffer);
    FreeData(true);
    return false;
  }
  AttachData(buffer, frames);
  TrimmedLength = trimmed;
  AuxLength = aux;
  return true;
}

void TWAVSample::CloseMapping() {
  if (!MappingHandle) return;
  // Streaming works on this mapping through the sample, so it has to end before the handle is
  // closed.
  StopStreaming();
  CloseFileMapping(MappingHandle);
  MappingHandle = nullptr;
  Data = nullptr;
  // Unmapping needs only the view's own address and size, so it still works after the handle is
  // closed.
  ReleaseMappedView(View);
}

void TWAVSample::StartStreaming() {
  if (MappingHandle && !Streaming) Streaming = new TWAVStreaming(this);
}

void TWAVSample::StopStreaming() {
  delete Streaming;
  Streaming = nullptr;
}

// The range must lie inside the sample: MapFrames clamps what it maps, while the byte count is
// taken from the block limits here.
void TWAVSample::WriteData(TStream& stream, int32_t first, int32_t last) {
  if (IsEmpty()) return;
  TWAVMappedView view;
  try {
    for (int64_t f = first; f <= last; f += kMappedBlockFrames) {
      int32_t l = static_cast<int32_t>(std::min<int64_t>(last, f + kMappedBlockFrames - 1));
      const uint8_t* p = MapFrames(view, *this, static_cast<int32_t>(f), l);
      if (!p) continue;  // a block that cannot be mapped is left out
      stream.WriteBuffer(p, (static_cast<int64_t>(l) - f + 1) << FrameShift);
    }
  } catch (...) {
    // A stream error is passed on, but the local view has to be unmapped first.
    ReleaseMappedView(view);
    throw;
  }
  ReleaseMappedView(view);
}

}  // namespace kw
