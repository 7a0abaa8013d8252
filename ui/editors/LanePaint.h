// What the editor lanes paint under and over their items: the grid colours derived from the
// window's grid colour, the scale rows of the piano roll, the key colours of its keyboard
// strip, the lanes' shadow geometry and the note grid's look (corners, marquee, cut line).
// The painting itself is the window's (LanePaint.cpp) and the note grid's (NoteGridPaint.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Geometry.h"

namespace kw {

class TDIB;
class TNoteRecChannel;
struct TNoteEvent;

// Program-wide note grid options (the editor menu's check items set them; until then their
// stored values do): scale rows shaded, the key detected from the notes, rounded note corners.
extern bool NoteGridHighlights;
extern bool DetectScoreScale;
extern int32_t RoundedNotes;
// The name a channel gives a key for a colour group (drum maps); empty when it names none.
// Plugin channels that name their keys fill it; until then no channel names keys.
extern std::string (*ChannelKeyName)(int32_t channel, int32_t colourGroup, int32_t key);

// A lane's grid colours in pixel order: the background and the four line colours.
struct TLaneGridColours {
  uint32_t B, A, Bt, C, D;
};
TLaneGridColours LaneGridColours(uint32_t gridColour, bool invGrid);  // gridColour 0x00BBGGRR

// The degrees of the octave a scale shades (counted from its root): the notes outside the
// major scale, or outside the harmonic minor for roots 12..23.
bool ScaleDegreeShaded(int32_t root, int32_t row);
// The name of a key: "C Major", "A Minor"; empty for a root below 0.
std::string ScaleKeyName(int32_t root);

// The keyboard strip's colours (pixel order): per key of the octave and state (normal, held)
// a fill and a text colour, and for channels that name their keys a pair per state of a
// named and an unnamed row.
struct TKeyColours {
  uint32_t Fill[12][2], Text[12][2];
  uint32_t NamedFill[2][2], NamedText[2][2];  // [named, unnamed][normal, held]
};
// The colours of the piano look (plain: every key drawn with one look) and the named look.
void MakeKeyColours(TKeyColours& colours, bool plainKeyboard);

// What a lane shows of its items' shadows and how far its items reach beyond their boxes.
struct TLaneShadows {
  int32_t OffsetX = -1, OffsetY = 0;
  int32_t MarginLeft = 0, MarginRight = 0;
  bool Keep = false;  // the shadows are drawn
};

// The piano roll's look of its rows and keys, kept by the note grid lane.
struct TGridLook {
  std::vector<uint8_t> ScaleRows;  // a flag per key: the row is shaded
  std::vector<std::string> KeyNames;
  bool HasKeyNames = false;
  int32_t KeyNameLow = -1, KeyNameHigh = -1;
  bool PlainKeyboard = false;
  TKeyColours Keys{};
  std::vector<uint8_t> HeldKeys;  // a flag per key: held on the keyboard strip
  int32_t MarkedLow = -1, MarkedHigh = -1;
  int32_t HoverGroup = -1;
  // The overlays a running mouse gesture asks for (the mouse tools set them).
  bool MarqueeShown = false;
  uint32_t MarqueeColour = 0xE2A372;  // 0x00BBGGRR: selecting; 0x83EE75 zooming; 0xF02020 a device range
  bool CutLineShown = false;
  bool CutLineRight = false;  // drawn by the right button
};

// The marquee's frame width at a display scale, and its corner radius.
int32_t MarqueeFrameWidth(double scale);
// A selection or zoom rectangle over a lane: a rounded frame in the colour (0x00BBGGRR) with
// a faint lightening inside.
void PaintMarqueeBox(TDIB& dib, const TRect& box, const TRect& clip, double scale, uint32_t colour);
// A fading flash where an item was: its box (already widened), its fade (1 at the start) and
// its colour (0x00BBGGRR).
struct TFlashBox {
  TRect Box;
  float Fade;
  uint32_t Colour;
};
// The flashes that meet the clip: rounded outlines that widen and thin out as they fade,
// filled while still strong.
void PaintFlashOutlines(TDIB& dib, const TRect& clip, double scale, const std::vector<TFlashBox>& flashes);
// A note box's corner radius (-2 square, -1..2 rounded).
int32_t NoteCornerRadius(int32_t width, int32_t height, bool rounded);
// A note colour (0x00BBGGRR) shaded by its velocity: lightened by lum x (velocity - 100) / 2
// / 2^24.
uint32_t VelocityShade(uint32_t colour, int32_t velocity);

}  // namespace kw
