/*
 * Keeps a client-side image that is drawn into and then sent to an X drawable, through a System V
 * shared memory segment or inside the request itself. Create picks the way and Put follows it. A
 * shared put leaves the image busy until the owner sees the event numbered by CompletionEvent and
 * calls Completed. X errors go to one cell for the whole process, which a caller empties, fills by
 * a sync and then reads.
 */
#include "platform/X11Present.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace kw::x11 {

namespace {

std::atomic<int32_t> gLastError{0};

int RecordError(Display*, XErrorEvent* e) {
  // A code of 0 would read as no error, so it is kept as 1.
  gLastError.store(e->error_code ? e->error_code : 1);
  return 0;
}

}  // namespace

void InstallErrorTrap() {
  static std::once_flag once;
  std::call_once(once, [] { XSetErrorHandler(&RecordError); });
}

// Errors arrive asynchronously: call XSync first, or the error of a request just made may not be
// here yet.
int32_t TakeLastXError() { return gLastError.exchange(0); }

struct TX11Image::TShmInfo {
  XShmSegmentInfo Info{};
};

TX11Image::~TX11Image() { Destroy(); }

int32_t TX11Image::CompletionEvent(Display* dpy) {
  if (!dpy || !XShmQueryExtension(dpy)) return -1;
  return XShmGetEventBase(dpy) + ShmCompletion;
}

bool TX11Image::Create(Display* dpy, void* visualPtr, int32_t depth, int32_t width, int32_t height, bool allowShm) {
  // The old image goes first, so Create can be called again for a new size; when it fails, no
  // image is left.
  Destroy();
  Visual* visual = static_cast<Visual*>(visualPtr);
  if (!dpy || width <= 0 || height <= 0) return false;
  fDpy = dpy;
  fWidth = width;
  fHeight = height;
  if (allowShm && XShmQueryExtension(dpy)) {
    fShm = new TShmInfo;
    XImage* img = XShmCreateImage(dpy, visual, unsigned(depth), ZPixmap, nullptr, &fShm->Info, unsigned(width),
                                  unsigned(height));
    if (img) {
      const size_t bytes = size_t(img->bytes_per_line) * size_t(height);
      fShm->Info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
      // shmat reports failure as -1, not as a null pointer.
      void* mem = fShm->Info.shmid >= 0 ? shmat(fShm->Info.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
      if (mem != reinterpret_cast<void*>(-1)) {
        fShm->Info.shmaddr = img->data = static_cast<char*>(mem);
        fShm->Info.readOnly = False;
        // XShmAttach returns once its request is queued, so a refusal by the server shows up only
        // as an X error after the sync. The cell is emptied first so that an older error is not
        // taken for this one. The error trap must be installed by now, since Xlib's default
        // handler ends the process.
        TakeLastXError();
        const bool attached = XShmAttach(dpy, &fShm->Info);
        XSync(dpy, False);
        // The segment goes once both sides let go of it.
        shmctl(fShm->Info.shmid, IPC_RMID, nullptr);
        if (attached && TakeLastXError() == 0) {
          fImage = img;
          fShared = true;
          return true;
        }
        shmdt(mem);
      } else if (fShm->Info.shmid >= 0) {
        shmctl(fShm->Info.shmid, IPC_RMID, nullptr);
      }
      // XDestroyImage frees the data pointer, which must not happen to a shared memory address.
      img->data = nullptr;
      XDestroyImage(img);
    }
    delete fShm;
    fShm = nullptr;
  }
  // A display elsewhere, or no MIT-SHM: the image travels with each put.
  char* data = static_cast<char*>(std::calloc(size_t(width) * size_t(height), 4));
  if (!data) return false;
  // Rows are width * 4 bytes, as allocated: 1920 pixels take 7680. From here on the image owns the
  // data.
  fImage = XCreateImage(dpy, visual, unsigned(depth), ZPixmap, 0, data, unsigned(width), unsigned(height), 32,
                        width * 4);
  if (!fImage) {
    std::free(data);
    return false;
  }
  fShared = false;
  return true;
}

void TX11Image::Destroy() {
  if (fImage) {
    if (fShared && fShm) {
      // The server lets go first, and the sync makes sure it has done so before the memory is
      // unmapped here.
      XShmDetach(fDpy, &fShm->Info);
      XSync(fDpy, False);
      shmdt(fShm->Info.shmaddr);
      fImage->data = nullptr;
    }
    XDestroyImage(fImage);  // frees the plain image's data
    fImage = nullptr;
  }
  delete fShm;
  fShm = nullptr;
  fShared = false;
  fBusy = false;
  fWidth = fHeight = 0;
}

uint32_t* TX11Image::Pixels() const { return fImage ? reinterpret_cast<uint32_t*>(fImage->data) : nullptr; }

int32_t TX11Image::Stride() const { return fImage ? fImage->bytes_per_line : 0; }

void TX11Image::Put(XID drawable, void* gc, const TRect& area) {
  if (!fImage) return;
  // The area is clipped to the image: one from -5 to 10 sends columns 0 to 9, and one wholly
  // outside sends nothing.
  const int32_t x = std::max(0, area.Left), y = std::max(0, area.Top);
  const int32_t r = std::min(fWidth, area.Right), b = std::min(fHeight, area.Bottom);
  if (r <= x || b <= y) return;
  GC context = static_cast<GC>(gc);
  if (fShared) {
    // The last argument asks for the completion event, without which the image would stay busy.
    XShmPutImage(fDpy, drawable, context, fImage, x, y, x, y, unsigned(r - x), unsigned(b - y), True);
    fBusy = true;
  } else {
    XPutImage(fDpy, drawable, context, fImage, x, y, x, y, unsigned(r - x), unsigned(b - y));
  }
}

}  // namespace kw::x11
