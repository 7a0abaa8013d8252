#include "song/LiveRec.h"

namespace kw {

void UpdateRecordOffset() {}

}  // namespace kw
