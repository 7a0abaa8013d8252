// What the editor lanes may show behind their grid, program-wide and outliving every editor
// window: the reference sample (a hidden channel whose sample the lanes draw as a waveform)
// and the background picture. The menu and file drops change them; LanePaint draws them.
#pragma once

#include <string>

#include "platform/Geometry.h"

namespace kw {

class TChannel;
class TDIB;

// The editor menu's "&Background waveform" check: the reference sample is shown.
extern bool BackgroundWaveform;

// Shown: the hidden channel is made when missing and loads the remembered file (taken over
// and cleared first, so it loads again); hidden: the channel is freed, the name kept. Every
// open editor refreshes.
void ShowReferenceSample(bool on);
// Remembers the file; while the channel exists it loads the file and the shown state is
// applied again. The same name twice does nothing.
void SetReferenceSampleFile(const std::string& fileName);
const std::string& ReferenceSampleFile();
// The hidden channel while the sample is shown, else null.
TChannel* ReferenceSampleChannel();

// A non-empty name loads the picture (32 bits) and an empty one frees it; the same name twice
// does nothing. Every open editor refreshes and the playlist repaints. False when the file
// could not be read as a picture (the picture is gone then).
bool SetBackgroundPicture(const std::string& fileName);
const std::string& BackgroundPictureFile();
// The picture, null when none is loaded.
const TDIB* BackgroundPicture();
// Where the picture lies in a lane of that size (centred; it does not move with the lane's
// scroll); empty when none is loaded.
TRect BackgroundPictureRect(int32_t laneWidth, int32_t laneHeight);

// Frees the channel, the picture and both names. The editors have no unload step yet (the
// editor window issue adds one and calls this); until then they last to the process's end.
void FreeLaneBackdrops();

}  // namespace kw
