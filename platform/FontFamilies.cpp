/*
 * Asks fontconfig for the installed fonts and boils the answer down to a sorted list of distinct
 * family names.
 */
#include "platform/FontFamilies.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>

namespace kw {

std::vector<std::string> ListFontFamilies() {
  std::vector<std::string> families;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* set = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
  if (set) {
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* family = nullptr;
      // The string belongs to the pattern, so it is copied before the set is destroyed.
      if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family)
        families.emplace_back(reinterpret_cast<const char*>(family));
    }
    FcFontSetDestroy(set);
  }
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  std::sort(families.begin(), families.end());
  // unique drops only neighbouring duplicates, hence the sort first.
  families.erase(std::unique(families.begin(), families.end()), families.end());
  return families;
}

}  // namespace kw
