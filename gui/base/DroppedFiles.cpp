/*
 * Copies the names and the point out of the drop before DragFinish frees it; the handle is spent
 * afterwards.
 */
#include "gui/base/DroppedFiles.h"

namespace kw {

TDroppedFiles TakeDroppedFiles(HDROP drop) {
  TDroppedFiles out;
  const uint32_t count = DragQueryFile(drop, 0xFFFFFFFF, nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    std::string name;
    DragQueryFile(drop, i, &name);
    out.Names.push_back(std::move(name));
  }
  DragQueryPoint(drop, out.Point);
  DragFinish(drop);
  return out;
}

}  // namespace kw
