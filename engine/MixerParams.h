// The mixer's parameters as the tracks use them: what follows a stored volume, pan,
// separation, EQ or send value (the event-ID dispatch stores them and calls these), the
// sweep of every parameter of a track through the dispatch, and the track switches that are
// not event IDs: on/off, solo and the effects switch.
#pragma once

#include <cstdint>

#include "audio/Biquad.h"

namespace kw {

// The mixer's parameter codes: the low 16 bits of a mixer event ID, which is 0x20000000 +
// track << 22 + slot << 16 + code. Slot codes use the slot bits; the others ignore them.
constexpr int32_t kSlotOnCode = 0x1F00, kSlotMixCode = 0x1F01;
constexpr int32_t kSendCode = 0x1F40;  // + the target track, 0..104
constexpr int32_t kTrackVolumeCode = 0x1FC0, kTrackPanCode = 0x1FC1, kTrackSepCode = 0x1FC2;
constexpr int32_t kEQCode = 0x1FD0;    // + 8 x (0 gain, 1 frequency, 2 width) + band

// The 2 x 2 output matrix from volume, pan, separation, polarity and swap.
void UpdateTrackGainMatrix(int32_t track);
// A band's Hz, width, dB, tail and biquad coefficients at the main renderer's rate.
void UpdateEQBand(int32_t track, int32_t band);
// The filter of a band's settings (type, Hz, width, dB) with its coefficients at the main
// renderer's rate; the settings are read without the mixer lock.
TBiquad EQBandFilter(int32_t track, int32_t band);
// The route to target takes the send level on the volume curve (when a route exists).
void UpdateTrackSendRoutes(int32_t track, int32_t target);
// Every parameter of the track through the dispatch with the mode, each with its default as
// the value: apply and set the control (17) resets them, read back and set the control (26)
// shows the model.
void UpdateTrackControls(int32_t track, uint32_t mode);

// On (value > 0), off, or toggled (value < 0).
void SetTrackEnabled(int32_t track, int32_t value);
// Mode 0 switches tracks 0..103 on; mode 1 keeps the solo track (or the selected tracks when
// track < 0), everything it reaches and, with alt, everything that reaches it; mode -1 only
// tests whether that is the state now. Track 104 is never touched.
bool ApplySolo(int32_t track, int32_t mode, int32_t alt);
bool IsSoloState(int32_t track, int32_t alt);
// The solo commands: mode < 0 toggles.
void SoloTrack(int32_t track, int32_t mode, int32_t alt);
void SetTrackEffectsEnabled(int32_t track, bool value);

// Runs the bands of the track that are on or still ringing over a stereo block in place,
// counting the ringing ones down; true when any band ran. Real-time safe.
bool ProcessTrackEQ(int32_t track, float* buffer, int32_t frames);

}  // namespace kw
