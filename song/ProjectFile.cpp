#include "song/ProjectFile.h"

namespace kw {

// The reader and writer of the format arrive with the project-file work; until then a load
// understands nothing and a save writes nothing and says so.
int32_t KwPLoadFromStream(TStream& stream, int32_t kind, void* object) {
  (void)stream;
  (void)kind;
  (void)object;
  return kKwPNotThisFormat;
}

int32_t KwPSaveToStream(TStream& stream, int32_t kind, void* object) {
  (void)stream;
  (void)kind;
  (void)object;
  return kKwPException;
}

}  // namespace kw
