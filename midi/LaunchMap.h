// Launch maps: the user pages of grid surfaces. A page is a grid of cells read from a small
// text file ("System/Hardware specific/<surface>/Page<N>.scr" in the program folder); each
// cell says what a press of its pad does (a note, a controller value of a radio group, an
// increment, a program command) and which LED values it shows off and on. The device
// routines that press cells and keep their lights in step with the linked values are
// TMIDIInDevice's (HandleMapItem and its companions, midi/MIDIInDevice.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "midi/MIDIInDevice.h"

namespace kw {

#pragma pack(push, 1)
// One cell, 9 bytes as the page data is laid out.
struct TLaunchMapItem {
  int8_t Kind = -128;    // -128 empty; other values with bit 7 set a command; else type << 4 | channel
  int8_t Number = 0;     // note, controller or command number
  float Value = 0;       // velocity, controller value 0..127, increment or command value
  uint8_t ColorOff = 0;  // the LED value of state 0
  uint8_t ColorOn = 0;   // the LED value of state 1
  int8_t State = 0;      // -1 not linked (the device's default shows), 0 off, 1 on
};
#pragma pack(pop)
static_assert(sizeof(TLaunchMapItem) == 9);

constexpr int8_t kEmptyCell = -128;
// Cell types (the high nibble of a kind without bit 7).
enum : int32_t { ctNote = 0, ctController = 1, ctIncrement = 2, ctVirtualNote = 7 };

using TLaunchMapPages = std::vector<TLaunchMap>;

// A cell's type (-1 for a command or empty cell) and MIDI channel.
inline int32_t MapItemType(const TLaunchMapItem& item) { return item.Kind < 0 ? -1 : item.Kind >> 4; }
inline int32_t MapItemChannel(const TLaunchMapItem& item) { return static_cast<uint8_t>(item.Kind) & 15; }
// The LED value of the cell's state; -1 for a negative state.
int32_t MapItemColor(const TLaunchMapItem& item);

// Width x height empty cells.
void InitLaunchMap(TLaunchMap& map, int32_t width, int32_t height);
// Every cell a virtual note on the channel (number = index, value 127) with the colours,
// state -1.
void InitDefaultLaunchMap(TLaunchMap& map, int32_t channel, uint8_t offColour, uint8_t onColour, int32_t width,
                          int32_t height);
// Appends a page read from the file; false when it cannot be opened.
bool LoadLaunchMapPage(TLaunchMapPages& pages, const std::string& fileName, int32_t width, int32_t height);
// The page file N of a surface's page text ("Hardware specific/Akai APC/Page").
std::string LaunchMapPageFile(const std::string& pageText, int32_t n);
// Pages 1, 2, 3 ... until the first file that does not open; the number loaded.
int32_t LoadLaunchMapPages(TLaunchMapPages& pages, const std::string& pageText, int32_t width, int32_t height);

// A field of a page file: decimal, or hexadecimal after "$"; false when unreadable.
bool ParsePageInteger(const std::string& text, int32_t& value);

}  // namespace kw
