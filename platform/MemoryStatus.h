// The machine's physical memory and the memory this process keeps resident, in MB, read
// from the kernel's process file system. Reads into fixed buffers: nothing is allocated.
#pragma once

#include <cstdint>

namespace kw {

struct TMemoryStatus {
  int32_t TotalMB = 0;  // physical memory of the machine
  int32_t UsedMB = 0;   // resident memory of this process
  int32_t AvailableMB() const { return TotalMB - UsedMB; }
};

// False when the kernel does not tell (the status then stays as it was).
bool ReadMemoryStatus(TMemoryStatus& status);

}  // namespace kw
