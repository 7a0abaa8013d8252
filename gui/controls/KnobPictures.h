// Knob pictures shared between knobs of one look: a knob's paint depends on its inputs and on
// the pixels under it, not on the whole-pixel place it is drawn at, so a knob painted like
// another over the same pixels takes that one's picture instead of drawing its layers. A
// window of strips paints its first frame with each look drawn once. GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Geometry.h"

namespace kw {

class TDIB;

namespace knobpictures {

// True when a kept picture for key (the knob's inputs) over the pixels now in box (drawing
// coordinates, inside the bitmap and the clip) was copied into dib. False: the caller paints
// the knob, then calls Keep with the same bitmap.
bool CopyBack(TDIB& dib, const TRect& box, const std::string& key);
void Keep(TDIB& dib);

// The pictures kept and how many paints took one.
struct TStats {
  size_t Pictures = 0;
  uint64_t Copies = 0;
};
TStats Stats();
void Forget();  // every kept picture

}  // namespace knobpictures
}  // namespace kw
