// Putting 32-bit pixels (blue in the low byte) on an X drawable: through a shared-memory
// image when the display is on this machine and offers MIT-SHM, else through XPutImage.
// One image per window; the backend's thread owns it. The benchmark uses it directly.
#pragma once

#include <cstdint>

#include "platform/Geometry.h"

typedef struct _XDisplay Display;
typedef struct _XImage XImage;
typedef unsigned long XID;

namespace kw::x11 {

class TX11Image {
 public:
  TX11Image() = default;
  ~TX11Image();
  TX11Image(const TX11Image&) = delete;
  TX11Image& operator=(const TX11Image&) = delete;

  // Makes the image for the size; shared memory is tried when allowed. False when no image
  // could be made at all.
  bool Create(Display* dpy, void* visual, int32_t depth, int32_t width, int32_t height, bool allowShm);
  void Destroy();
  bool Valid() const { return fImage != nullptr; }
  bool Shared() const { return fShared; }
  int32_t Width() const { return fWidth; }
  int32_t Height() const { return fHeight; }
  uint32_t* Pixels() const;
  int32_t Stride() const;  // bytes
  // Sends a rectangle of the image to the same place of the drawable. A shared image is
  // busy until the server reports the put complete (Completed); wait before writing to it.
  void Put(XID drawable, void* gc, const TRect& area);
  bool Busy() const { return fBusy; }
  void Completed() { fBusy = false; }
  // The event type of a completed shared put on this display (-1 without MIT-SHM).
  static int32_t CompletionEvent(Display* dpy);

 private:
  Display* fDpy = nullptr;
  XImage* fImage = nullptr;
  bool fShared = false;
  bool fBusy = false;
  int32_t fWidth = 0, fHeight = 0;
  struct TShmInfo;
  TShmInfo* fShm = nullptr;
};

// Catches X errors instead of ending the process; answers the error code of the last one
// (0: none) and forgets it. Installed once for the process by the first caller.
void InstallErrorTrap();
int32_t TakeLastXError();

}  // namespace kw::x11
