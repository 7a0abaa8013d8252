/*
 * Loads pages of launch cells from text files and runs a pressed cell as a transport command, a
 * note, a controller value or an increment. LoadLaunchMapPages reads numbered files into maps;
 * HandleMapItem then acts on a cell by its Kind and records the result in State. State ties the
 * methods together: below 0 the cell has no link, 0 is off and 1 is lit. UpdateMapLinks sets the
 * unlinked mark, and SelectMapItem lights one cell among those sharing a controller. The methods
 * that rewrite State do so under DeviceLock.
 */
#include "midi/LaunchMap.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>

#include "core/AllTools.h"
#include "core/HostGlobals.h"
#include "engine/GlobalTransport.h"
#include "midi/RemoteControlServices.h"
#include "song/EventIDs.h"

namespace kw {

namespace {

std::string TrimPageField(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return std::string();
  const size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

// A decimal number with "." as its decimal point.
bool ParsePageReal(const std::string& text, float& value) {
  const std::string t = TrimPageField(text);
  if (t.empty()) return false;
  // "$" marks a hexadecimal integer, so "$7F" gives 127.
  if (t[0] == '$') {
    int32_t i = 0;
    if (!ParsePageInteger(t, i)) return false;
    value = static_cast<float>(i);
    return true;
  }
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  // Refuses text after the number as well as the "inf" and "nan" that strtod accepts; value then
  // keeps what it had.
  if (end == t.c_str() || *end != '\0' || !std::isfinite(v)) return false;
  value = static_cast<float>(v);
  return true;
}

// Stops after six fields and drops what follows. The result has at least one field, even for an
// empty line, so the caller may read f[0] untested.
std::vector<std::string> SplitPageLine(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (fields.size() < 6) {
    const size_t comma = line.find(',', start);
    fields.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return fields;
}

}  // namespace

bool ParsePageInteger(const std::string& text, int32_t& value) {
  const std::string t = TrimPageField(text);
  if (t.empty()) return false;
  size_t i = 0;
  bool negative = false;
  if (t[i] == '-' || t[i] == '+') negative = t[i++] == '-';
  int base = 10;
  if (i < t.size() && t[i] == '$') {
    base = 16;
    ++i;
  }
  if (i >= t.size()) return false;
  // Summed in 64 bits and checked after each digit, so a long row of digits is refused before it
  // can overflow.
  int64_t v = 0;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * base + d;
    if (v > std::numeric_limits<uint32_t>::max()) return false;
  }
  // Decimal numbers must fit a signed 32-bit integer, with 2147483648 allowed only after a minus.
  // Hexadecimal ones may use all 32 bits and wrap: "$FFFFFFFF" gives -1.
  if (base == 10 && v > std::numeric_limits<int32_t>::max() + int64_t(negative)) return false;
  value = static_cast<int32_t>(static_cast<uint32_t>(negative ? -v : v));
  return true;
}

int32_t MapItemColor(const TLaunchMapItem& item) {
  // An unlinked cell has neither colour; -1 lies outside the range of the 8-bit colours.
  if (item.State < 0) return -1;
  return item.State == 0 ? item.ColorOff : item.ColorOn;
}

void InitLaunchMap(TLaunchMap& map, int32_t width, int32_t height) {
  // Negative sizes count as 0 and give an empty map.
  map.assign(static_cast<size_t>(std::max(width, 0) * std::max(height, 0)), TLaunchMapItem{});
  for (TLaunchMapItem& item : map) item.State = 0;
}

void InitDefaultLaunchMap(TLaunchMap& map, int32_t channel, uint8_t offColour, uint8_t onColour, int32_t width,
                          int32_t height) {
  InitLaunchMap(map, width, height);
  for (size_t i = 0; i < map.size(); ++i) {
    TLaunchMapItem& item = map[i];
    item.Kind = static_cast<int8_t>(0x70 + (channel & 15));
    item.Number = static_cast<int8_t>(i);
    item.Value = 127.0f;
    item.ColorOff = offColour;
    item.ColorOn = onColour;
    // The cells start out as unlinked; UpdateMapLinks raises them to 0 once a link uses their key.
    item.State = -1;
  }
}

bool LoadLaunchMapPage(TLaunchMapPages& pages, const std::string& fileName, int32_t width, int32_t height) {
  std::ifstream file;
  if (!OpenTextFileRead(file, fileName)) return false;
  TLaunchMap page;
  InitLaunchMap(page, width, height);
  std::string line;
  while (ReadTextLine(file, line)) {
    // Skips blank lines and those that begin with an apostrophe. The blank test comes first, so
    // line[0] exists.
    if (TrimPageField(line).empty() || line[0] == '\'') continue;
    const std::vector<std::string> f = SplitPageLine(line);
    int32_t cell = 0;
    // Cells are numbered 16 to a row whatever the map's width: at width 8, cell 18 is row 1,
    // column 2, and lands at index 10.
    if (!ParsePageInteger(f[0], cell) || cell < 0) continue;
    // A column beyond the width is not refused: it lands in the next row.
    const int64_t index = int64_t(cell / 16) * width + cell % 16;
    if (index < 0 || index >= static_cast<int64_t>(page.size())) continue;
    TLaunchMapItem item;
    item.State = 0;
    int32_t v = -128;
    // A missing or unreadable field leaves the item's default. A later line for the same cell
    // replaces the whole item, not just the fields it gives.
    if (f.size() > 1 && ParsePageInteger(f[1], v)) item.Kind = static_cast<int8_t>(v);
    if (f.size() > 2 && ParsePageInteger(f[2], v)) item.Number = static_cast<int8_t>(v);
    float value = 0;  // the packed field takes no reference
    if (f.size() > 3 && ParsePageReal(f[3], value)) item.Value = value;
    if (f.size() > 4 && ParsePageInteger(f[4], v)) item.ColorOff = static_cast<uint8_t>(v);
    if (f.size() > 5 && ParsePageInteger(f[5], v)) item.ColorOn = static_cast<uint8_t>(v);
    page[static_cast<size_t>(index)] = item;
  }
  pages.push_back(std::move(page));
  return true;
}

std::string LaunchMapPageFile(const std::string& pageText, int32_t n) {
  return ProgramFolders.Program + "System/" + pageText + std::to_string(n) + ".scr";
}

// Counts up from 1 and stops at the first file that can't be opened, so with pages 1, 2 and 4
// present two are loaded. The pages are appended to those already in the list.
int32_t LoadLaunchMapPages(TLaunchMapPages& pages, const std::string& pageText, int32_t width, int32_t height) {
  int32_t n = 1;
  while (LoadLaunchMapPage(pages, LaunchMapPageFile(pageText, n), width, height)) ++n;
  return n - 1;
}

// ---- The device's routines

int32_t TMIDIInDevice::MapItemLinkKey(const TLaunchMapItem& item) const {
  const int32_t type = MapItemType(item);
  const bool note = type == ctNote || type == ctVirtualNote;
  // Packs port + 1, channel and number as the controller links do: port 0, channel 2, number 7
  // gives 4194304 + 131072 + 7 = 4325383. Notes are moved up by kNoteNumberBase to keep them apart
  // from controllers of the same number.
  return ((Port + 1) << 22) + (MapItemChannel(item) << 16) + item.Number + (note ? kNoteNumberBase : 0);
}

void TMIDIInDevice::HandleMapItem(TControllerMsg& msg, TLaunchMap& map, int32_t value, int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(map.size())) return;
  TLaunchMapItem& item = map[static_cast<size_t>(index)];
  bool pressed = value > 0;
  const bool releaseAll = value == kReleaseAll;
  int32_t newState = pressed ? 1 : 0;
  if (item.Kind < 0) {
    // A command cell: a value of 0 passes the button's press and release.
    const int32_t e = static_cast<int32_t>(std::lround(item.Value));
    // With any other value the command runs on the press alone and receives that value.
    if (e == 0) ProcessGlobalTransport(static_cast<uint8_t>(item.Number), pressed ? 2 : 0, msg.Flags, gtAllTargets);
    else if (pressed) ProcessGlobalTransport(static_cast<uint8_t>(item.Number), e, msg.Flags, gtAllTargets);
    msg.Result = 1;
  } else {
    const int32_t type = MapItemType(item);
    msg.Channel = MapItemChannel(item);
    msg.PortKey = kw::PortKey(Port, msg.Channel);
    if (type == ctNote || type == ctVirtualNote) {
      const int32_t data1 = msg.Data1, data2 = msg.Data2;
      if (item.State > 0 && pressed) {
        // A held cell is let go by pressing it again.
        pressed = false;
        value = -value;
      }
      newState = pressed ? 1 : 0;
      if (pressed) {
        // A cell value of -1 passes on the strength of the press; another value replaces it.
        msg.Data2 = item.Value == -1 ? value : static_cast<int32_t>(std::lround(item.Value));
      } else {
        // Leaves before State is written, so a lit note cell stays marked as held for
        // ReleaseHeldItems.
        if (releaseAll) return;
        msg.Data2 = msg.Status == 0x80 ? std::abs(value) : 0;
      }
      msg.Data1 = static_cast<uint8_t>(item.Number);
      if (type == ctVirtualNote) {
        msg.Value = std::max(value, 0);
        msg.Norm = static_cast<int32_t>(std::lround(msg.Value * 65536.0 / 127));
        // The shift matches the one in MapItemLinkKey, so links to notes are found; it is undone
        // after the call.
        msg.Data1 += kNoteNumberBase;
        ApplyControllerLinks(msg);
        msg.Data1 -= kNoteNumberBase;
      } else {
        // Pads that send controllers play their note cells as note-ons too.
        const uint32_t raw = msg.Raw;
        const int32_t status = msg.Status;
        if (msg.Status != 0x80) msg.Status = 0x90;
        // Raw is rebuilt to agree with the changed fields: channel 1, note 60 and velocity 100
        // give 0x643C91. The caller's Raw and Status are put back afterwards.
        msg.Raw = uint32_t(msg.Status | msg.Channel) | (uint32_t(msg.Data1 & 0x7F) << 8) |
                  (uint32_t(msg.Data2 & 0x7F) << 16);
        HandleNote(msg);
        msg.Raw = raw;
        msg.Status = status;
      }
      msg.Data1 = data1;
      msg.Data2 = data2;
    } else if (type == ctController) {
      if (releaseAll) {
        // Only a lit cell sends the 0, so cells sharing a controller don't each repeat it.
        if (item.State <= 0) return;
        msg.Value = 0;
        msg.Norm = 0;
      } else if (pressed) {
        msg.Value = static_cast<int32_t>(std::lround(item.Value));
        msg.Norm = static_cast<int32_t>(std::lround(item.Value * 65536.0 / 127));
      } else {
        msg.Result = -1;
        return;
      }
      msg.Data1 = static_cast<uint8_t>(item.Number);
      ApplyControllerLinks(msg);
      SelectMapItem(map, item.Kind * 65536 + item.Number, msg.Value);
      // SelectMapItem has just set the states of the group; taking this cell's state over keeps
      // the write at the end from undoing that.
      newState = item.State;
    } else if (type == ctIncrement) {
      if (!pressed) {
        msg.Result = -1;
        return;
      }
      // The cell's value is a signed number of steps, not a position, which ValueMode 1 tells the
      // receiver.
      msg.Value = msg.Norm = static_cast<int32_t>(std::lround(item.Value));
      msg.Step = 1.0f / 384;
      msg.ValueMode = 1;
      msg.Data1 = static_cast<uint8_t>(item.Number);
      ApplyControllerLinks(msg);
    }
  }
  // An unlinked cell keeps its mark; only linked ones show a press.
  if (item.State < 0) return;
  {
    std::lock_guard<std::recursive_mutex> lock(DeviceLock);
    item.State = static_cast<int8_t>(newState);
  }
  OnTracksChanged(1, 199);
}

// Finds the cell of the group whose value lies nearest, then lights it and turns the others off.
// With cells 0, 64 and 127, a value of 100 lights 127; on a tie the first one wins.
// RefreshMapValues calls this with DeviceLock already held, which the recursive mutex allows.
void TMIDIInDevice::SelectMapItem(TLaunchMap& map, int32_t key, double value) {
  std::lock_guard<std::recursive_mutex> lock(DeviceLock);
  int32_t best = -1;
  double bestDistance = 0;
  for (size_t i = 0; i < map.size(); ++i) {
    const TLaunchMapItem& item = map[i];
    if (item.Kind * 65536 + item.Number != key) continue;
    const double d = std::fabs(item.Value - value);
    if (best < 0 || d < bestDistance) {
      best = static_cast<int32_t>(i);
      bestDistance = d;
    }
  }
  for (size_t i = 0; i < map.size(); ++i)
    if (map[i].Kind * 65536 + map[i].Number == key) map[i].State = static_cast<int32_t>(i) == best ? 1 : 0;
}

void TMIDIInDevice::RefreshMapValues(TLaunchMap& map) {
  std::lock_guard<std::recursive_mutex> lock(DeviceLock);
  // Mark the radio cells: -1 was off, -2 was lit.
  for (TLaunchMapItem& item : map)
    if (MapItemType(item) == ctController) item.State = static_cast<int8_t>(-item.State - 1);
  for (size_t i = 0; i < map.size(); ++i) {
    const TLaunchMapItem& item = map[i];
    // SelectMapItem sets a whole group to 0 or 1, so the group's later cells are passed over here
    // and its target is looked up once.
    if (item.State >= 0 || MapItemType(item) != ctController) continue;
    const int32_t group = item.Kind * 65536 + item.Number;
    const int32_t target = LinkedTargetOfKey(MapItemLinkKey(item), true);
    double v = 0;
    if (target != kNoLink) {
      v = GetEventValueNorm(target, kNoEvent, false) * 127;
    } else {
      // Without a target to ask, the value of the cell that was lit is used, so the light stays
      // where it was.
      for (const TLaunchMapItem& other : map)
        if (other.Kind * 65536 + other.Number == group && other.State <= -2) v = other.Value;
    }
    SelectMapItem(map, group, v);
  }
  for (TLaunchMapItem& item : map)
    if (item.State < 0 && MapItemType(item) == ctController) item.State = static_cast<int8_t>(-item.State - 1);
}

void TMIDIInDevice::UpdateMapLinks(TLaunchMap& map) {
  bool changed = false;
  {
    std::lock_guard<std::recursive_mutex> lock(DeviceLock);
    for (TLaunchMapItem& item : map) {
      // Each cell by its own key: a radio cell linked through its controller stays lit.
      const bool linked = LinkedTargetOfKey(MapItemLinkKey(item), false) != kNoLink;
      // A newly linked cell goes from -1 to 0 and a lit one stays lit; losing the link also drops
      // the light.
      const int8_t state = linked ? std::max<int8_t>(item.State, 0) : -1;
      changed |= state != item.State;
      item.State = state;
    }
  }
  if (changed) OnTracksChanged(1, 199);
}

// Relies on HandleMapItem treating a press on a lit note cell as its release: the 100 passed for
// each held cell becomes -100 there. Result is saved around the call, so the caller's own result
// survives.
void TMIDIInDevice::ReleaseHeldItems(TControllerMsg& msg, TLaunchMap& map) {
  msg.Data2 = 0;
  for (size_t i = 0; i < map.size(); ++i) {
    const TLaunchMapItem& item = map[i];
    if (item.Kind < 0 || item.Kind > 15 || item.State <= 0) continue;
    const int32_t result = msg.Result;
    msg.Result = 0;
    HandleMapItem(msg, map, 100, static_cast<int32_t>(i));
    msg.Result = result;
  }
}

}  // namespace kw
