/*
 * Fills one base item completely, copies it over the rest of the array, and only then changes the
 * two entries that differ, which the copy would otherwise overwrite.
 */
#include "song/TemplateItems.h"

#include <cstring>

#include "song/SongClock.h"

namespace kw {

TPLEvent TemplateItems[kTemplateItemCount];

void InitTemplateItems() {
  TPLEvent& item = TemplateItems[0];
  std::memset(&item, 0, sizeof item);
  item.Length = 2 * TicksPerStep;
  item.FinePitch = 120;
  item.Release = 64;
  item.SetBytes20(DefaultNoteBytes);
  InitPLEventOffsets(&item);
  for (int i = 1; i < kTemplateItemCount; ++i) TemplateItems[i] = item;
  TemplateItems[1].Length = TicksPerBar;
  TemplateItems[2].SetId(-1);
}

}  // namespace kw
