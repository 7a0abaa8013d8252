// Entry points of the project format on streams: projects (kind 0) and the state files of
// channels, plugins and mixer tracks.
#pragma once

#include <cstdint>

#include "core/Stream.h"

namespace kw {

// Result codes.
enum : int32_t {
  kKwPDone = 0,
  kKwPNotThisFormat = 2,
  kKwPException = 3,
  kKwPPluginFailed = 4,
  kKwPKindMismatch = 5,
  kKwPReplaceFailed = 6,
};

int32_t KwPLoadFromStream(TStream& stream, int32_t kind, void* object);
int32_t KwPSaveToStream(TStream& stream, int32_t kind, void* object);

}  // namespace kw
