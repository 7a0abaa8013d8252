#include "engine/Vorn7.h"

namespace kw {

TVorn7::TVorn7() {
  static const int32_t kDefaults[kVorn7Params] = {-12, 0, -8, 0, 0, 0, 0, 0, 0, 3, 1, 256, 0, 0, 10, 0, 0, 156,
                                                  0, 0, 2, 0, 0, 0, 0, 0, 256, 0, 15, 25, 32, 73, 50, 0, 0};
  for (int i = 0; i < kVorn7Params; ++i) Params[i] = kDefaults[i];
}

}  // namespace kw
