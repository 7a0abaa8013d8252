// The gestures the note grid's press table starts (NoteGridMouse.cpp). Each Start runs the
// press's part of its gesture, makes the gesture current and gives it the first move; a press
// that ends at once (a view fitted, a quick quantize) leaves no gesture.
#pragma once

#include <cstdint>

#include "gui/vcl/ShiftState.h"
#include "ui/editors/NoteGesture.h"

namespace kw {

class TNoteGridMouse;

// ---- the view and the time (NoteGestureViews.cpp)
// Grabbing the view (the middle button); held still, the view fits the content.
void StartPan(TNoteGridMouse& mouse, const TGridPress& press);
// The selection or zoom rectangle; the zoom tool's right button zooms out at once.
void StartRectangle(TNoteGridMouse& mouse, const TGridPress& press);
// The slice tool's cut line (held: a vertical cut that a held delete press became).
void StartSliceCut(TNoteGridMouse& mouse, const TGridPress& press, bool held);
// The playback tool's scrub: the notes the pointer passes sound.
void StartScrub(TNoteGridMouse& mouse, const TGridPress& press);

// ---- sweeps and painting (NoteGestureSweeps.cpp)
// hot: a note is under the press (a right press off the notes clears the selection).
void StartDeleteSweep(TNoteGridMouse& mouse, const TGridPress& press, bool hot);
void StartMuteSweep(TNoteGridMouse& mouse, const TGridPress& press);
// Mono paint's right button: the notes it passes take the first one's opposite mute.
void StartMonoMute(TNoteGridMouse& mouse, const TGridPress& press);
// Fill, step or mono paint from the pending note (drag modes 16, 19, 17), the undo step saved.
void StartPaint(TNoteGridMouse& mouse, const TGridPress& press, int32_t mode, int32_t lastTick);

// ---- notes drawn, moved, resized, split, scaled and cloned (NoteGestureDrags.cpp)
// A press on a note or on the selection's scale handle.
void StartItemPress(TNoteGridMouse& mouse, TGridPress press);
// A press on empty space (clone: an unselected note pressed with Shift, copied there).
void StartNewItem(TNoteGridMouse& mouse, TGridPress press, bool clone);
// The hot note onto the snap: its start for the left edge zone, its end for the right one,
// its place for the body.
void QuickQuantizeHot(TNoteGridMouse& mouse, int32_t zone);

// The view's fractional tick at a grid pixel.
double GridTickAt(const TNoteGrid& grid, int32_t x);

}  // namespace kw
