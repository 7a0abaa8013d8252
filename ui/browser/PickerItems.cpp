/*
 * Builds the picker's tile list from the song or the plugin database and computes which tiles
 * show, where they sit and how the window fades. ScanAll fills one flat Items list, in which each
 * group is a start and end index, and the scan functions append to it in turn. The category
 * filter, the typed-text dimming and the stepping functions then work on that list through the
 * shared Current, Hovered and Typed. The layout reads each tile's Width and Height, which
 * SetBitmap sets, so bitmaps must be in place before RelayoutPicker runs. The functions at the end
 * are plain arithmetic on time, tempo and size and keep no state.
 */
#include "ui/browser/PickerItems.h"

#include <algorithm>
#include <cmath>

#include "core/AllTools.h"
#include "core/FileSearch.h"
#include "core/HostGlobals.h"
#include "engine/ChanList.h"
#include "engine/FXTrack.h"
#include "engine/PluginDatabase.h"
#include "engine/PluginRack.h"
#include "song/FilterGroups.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "ui/browser/BrowserTree.h"

namespace kw {

namespace {

// The text for a channel tile's second line. A plugin's own name is asked for only when the
// channel reports itself loaded, and an empty name falls back to "Generator".
std::string ChannelKindName(const TPublicChannel& c) {
  switch (c.Kind) {
    case ckSampler: return "Sampler";
    case ckVorn7: return "Vorn7";
    case ckPlugin: {
      const std::string own = c.IsLoaded() ? c.GetPluginName() : std::string();
      return own.empty() ? "Generator" : own;
    }
    case ckLayer: return "Layer";
    case ckAudioClip: return "Audio Clip";
    default: return "Auto clip";
  }
}

// The prefix must already be upper case, since only the text is converted. A text shorter than the
// prefix gives a shorter substring and so fails, while an empty prefix matches everything.
bool StartsWithNoCase(const std::string& text, const std::string& upperPrefix) {
  return UpperCaseAscii(text.substr(0, upperPrefix.size())) == upperPrefix;
}

// Cuts at each carriage return, the separator the scans put between subtitle lines. Empty pieces
// are kept, so an empty text gives one empty line and "a\r" gives "a" and an empty one.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from <= text.size()) {
    const size_t at = text.find('\r', from);
    lines.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) break;
    from = at + 1;
  }
  return lines;
}

std::unique_ptr<TPlugItem> NewItem(int32_t kind, const std::string& title) {
  auto item = std::make_unique<TPlugItem>();
  item->Kind = kind;
  item->Title = title;
  return item;
}

}  // namespace

// Takes over the bitmap and copies its size into the tile, because the layout works from Width and
// Height alone. A null bitmap makes both zero.
void TPlugItem::SetBitmap(std::unique_ptr<TDIB> bitmap) {
  Bitmap = std::move(bitmap);
  Width = Bitmap ? Bitmap->GetWidth() : 0;
  Height = Bitmap ? Bitmap->GetHeight() : 0;
}

// Closes a group that began at start: the range is half open, its end being the current item
// count. Call it right after the group's tiles were appended.
void TPickerModel::AddGroupBounds(int32_t start) {
  GroupStart.push_back(start);
  GroupEnd.push_back(Count());
}

void TPickerModel::ScanChannels() {
  const int32_t start = Count();
  TChanList& list = ChanList();
  // Channels whose group is unknown still show, after the named groups.
  const int32_t groups = std::max(ChannelFilterGroupCount(), 1);
  bool firstGroup = true;
  // One pass per filter group, so tiles come out grouped while keeping channel order inside a
  // group. The extra pass at g == groups collects channels whose group number is negative or too
  // high.
  for (int32_t g = 0; g <= groups; ++g) {
    bool started = false;
    for (int32_t i = 0; i < list.Count(); ++i) {
      TPublicChannel* c = list.GetChannel(i);
      if (!c || c->Kind == ckAutomation) continue;
      const bool inGroup = g < groups ? c->FilterGroup == g : (c->FilterGroup < 0 || c->FilterGroup >= groups);
      if (!inGroup) continue;
      auto item = NewItem(ptChannel, c->GetName(0));
      item->Index = i;
      item->Subtitle = ChannelKindName(*c);
      const std::string group = GetChannelFilterGroupName(c->FilterGroup);
      if (!group.empty() && group != "Unsorted") item->Subtitle += "\r  in " + group;
      if (c->OutputsAudio()) item->ThirdLine = "routed to " + GetMixerTrackName(c->MixerTrack);
      // Only the first tile of a group asks for a new row, and the first group that has any tiles
      // does not, since it starts a row anyway. Empty groups leave both flags as they were.
      item->NewRow = !started && !firstGroup;
      started = true;
      Items.push_back(std::move(item));
    }
    if (started) firstGroup = false;
  }
  AddGroupBounds(start);
}

namespace {

// Whether a pattern holds a note of a channel. The pattern's notes are read directly: the
// rack's per-pattern statistics describe the current pattern and stay as they are.
bool PatternHasNotesOf(int32_t pattern, int32_t channel) {
  // A slot out of range or a pattern without a note list counts as having no notes, so callers can
  // pass a tile's Index unchecked.
  if (pattern < 0 || pattern >= kPatternSlots) return false;
  const TNoteRecChannel* notes = PatternTable[pattern].Notes.get();
  for (int32_t k = 0; notes && k < notes->Count; ++k)
    if (notes->Note(k)->Channel == channel) return true;
  return false;
}

}  // namespace

// Lights the patterns that use a hovered channel, or the channels a hovered pattern uses. Old
// highlights are cleared before the early return, so leaving a tile or choosing a narrower
// category also switches them off.
void TPickerModel::HighlightRelated(int32_t hovered) {
  for (auto& t : Items) t->Highlighted = false;
  const TPlugItem* h = Item(hovered);
  const TPlugItem* current = Item(Current);
  if (!h || !current || current->Kind != ptAll) return;
  if (h->Kind == ptChannel) {
    for (auto& t : Items)
      if (t->Kind == ptPattern) t->Highlighted = PatternHasNotesOf(t->Index, h->Index);
  } else if (h->Kind == ptPattern) {
    for (auto& t : Items)
      if (t->Kind == ptChannel) t->Highlighted = PatternHasNotesOf(h->Index, t->Index);
  }
}

void TPickerModel::ScanPatterns() {
  const int32_t start = Count();
  bool emptyPlaced = false;
  // Slot 0 gets no tile. All empty slots share a single "New pattern" tile, which stands at the
  // first empty slot's place in the order and carries that slot's number as its Index.
  for (int32_t n = 1; n < kPatternSlots; ++n) {
    if (IsPatternEmpty(n, true)) {
      if (emptyPlaced) continue;
      emptyPlaced = true;
      auto item = NewItem(ptPattern, "New pattern");
      item->Index = n;
      item->Subtitle = "Find first empty";
      Items.push_back(std::move(item));
      continue;
    }
    std::string name;
    GetPatternName(n, name, false);
    auto item = NewItem(ptPattern, name);
    item->Index = n;
    const int32_t bar = std::max(TicksPerBar, 1);
    // Rounds up to whole bars: with 384 ticks to the bar, a length of 400 gives (400 + 383) / 384
    // = 2. A zero length still shows as 1 bar, and the floor of 1 on the divisor prevents a
    // division by zero.
    const int32_t bars = std::max(1, (PatternTable[n].Length + bar - 1) / bar);
    item->Subtitle = std::to_string(bars) + (bars == 1 ? " bar" : " bars");
    Items.push_back(std::move(item));
  }
  AddGroupBounds(start);
}

// Adds one group of plugins found below a folder, one tile per title, and puts its strip of
// category tiles in front of them. Tags are the top-level folder names met on the way, and a file
// lying directly in the root yields no tag and an empty subtitle line.
void TPickerModel::ScanDatabase(const std::string& folder, int32_t source) {
  std::string root = folder;
  if (!root.empty() && root.back() != '/') root += '/';
  // The strip's insertion point: the list's start for the generators, the group's for effects.
  const int32_t stripAt = source == ptGenerator ? 0 : Count();
  std::vector<std::string> files;
  FindFilesByExt(root, {".TST"}, FFE_SUBFOLDERS | FFE_RELATIVE, files);
  std::vector<std::unique_ptr<TPlugItem>> tiles;  // sorted by title, case ignored
  std::vector<std::string> tags;
  TBrowserOptions options;
  options.ShowImages = true;
  options.SizeLevel = 5;  // pictures are read at every size
  for (const std::string& rel : files) {
    const size_t slash = rel.rfind('/');
    const std::string sub = slash == std::string::npos ? std::string() : rel.substr(0, slash);
    // The voice effects folder's own files join only when asked for.
    if (source == ptEffect && Scope != -2 && UpperCaseAscii(sub) == "VOICE") continue;
    std::string line;
    // Turns the folder path into readable text: "Dynamics/Limiters" becomes "Dynamics - Limiters".
    // The top folder must stay in front, because PassesCategory compares the start of each line
    // with the tag.
    for (size_t from = 0; from < sub.size();) {
      const size_t at = sub.find('/', from);
      const std::string part = sub.substr(from, at == std::string::npos ? std::string::npos : at - from);
      line = line.empty() ? part : line + " - " + part;
      if (at == std::string::npos) break;
      from = at + 1;
    }
    if (!sub.empty()) {
      const std::string top = sub.substr(0, sub.find('/'));
      if (std::find(tags.begin(), tags.end(), top) == tags.end()) tags.push_back(top);
    }
    const std::string title = ExtractFileTitle(rel);
    const std::string key = UpperCaseAscii(title);
    auto at = std::lower_bound(tiles.begin(), tiles.end(), key,
                               [](const std::unique_ptr<TPlugItem>& t, const std::string& k) {
                                 return UpperCaseAscii(t->Title) < k;
                               });
    // A title already listed gets no second tile. The later file only adds its folder as another
    // subtitle line, which lets one plugin show under several tags, while path, picture, preview
    // and tip stay those of the file found first.
    if (at != tiles.end() && UpperCaseAscii((*at)->Title) == key) {
      (*at)->Subtitle += "\r" + line;
      continue;
    }
    auto item = NewItem(source, title);
    item->Path = root + rel;
    item->Subtitle = line;
    TSBNodeInfo info;
    info.Name = ExtractFileNameLower(rel);
    info.Path = item->Path;
    info.Root = std::make_shared<const std::string>(root);
    if (ReadNodeInfoFile(info, options)) {
      item->PictureFile = info.PictureFile;
      item->PreviewFile = info.PreviewFile;
      if (!info.Tip.empty()) item->ThirdLine = info.Tip;
    }
    // The lower_bound position keeps the vector sorted, which the next search depends on. Nothing
    // may change the vector between that search and this insert, or the iterator would be invalid.
    tiles.insert(at, std::move(item));
  }
  const int32_t start = Count();
  for (auto& t : tiles) Items.push_back(std::move(t));
  AddGroupBounds(start);
  // The tags ascending, after "All" (the first time) and the "..." tile.
  std::sort(tags.begin(), tags.end(), [](const std::string& a, const std::string& b) {
    return UpperCaseAscii(a) < UpperCaseAscii(b);
  });
  std::vector<std::unique_ptr<TPlugItem>> strip;
  if (fAllAt < 0) strip.push_back(NewItem(ptAll, "All"));
  strip.push_back(NewItem(source == ptGenerator ? ptMoreGenerators : ptMoreEffects, "..."));
  for (const std::string& tag : tags) {
    auto t = NewItem(source == ptGenerator ? ptGeneratorTag : ptEffectTag, tag);
    t->Path = tag + "/";
    strip.push_back(std::move(t));
  }
  const int32_t n = int32_t(strip.size());
  Items.insert(Items.begin() + stripAt, std::make_move_iterator(strip.begin()), std::make_move_iterator(strip.end()));
  // Groups at or after the insertion point move along; this group's range covers its strip.
  for (size_t g = 0; g < GroupStart.size(); ++g) {
    if (GroupStart[g] >= stripAt) GroupStart[g] += n;
    if (GroupEnd[g] >= stripAt) GroupEnd[g] += n;
  }
  GroupStart.back() = stripAt;
  // The first scan after a reset makes the "All" tile and selects it. A later scan adds no second
  // one and only moves Current along if the new strip went in at or before it.
  if (fAllAt < 0) {
    fAllAt = stripAt;
    Current = stripAt;
  } else if (Current >= stripAt) {
    Current += n;
  }
}

// Rebuilds the whole model, dropping all tiles, the typed text and the hover. fAllAt must be back
// at -1 before ScanDatabase runs, as that is how it knows to create the "All" tile.
void TPickerModel::ScanAll(int32_t mode, int32_t scope) {
  Items.clear();
  GroupStart.clear();
  GroupEnd.clear();
  Mode = mode;
  Scope = scope;
  Current = Hovered = fAllAt = -1;
  Typed.clear();
  if (mode == kPickerProject) {
    GroupCount = 3;
    // Patterns go first because RelayoutPicker takes group 0 as the patterns and gives it the left
    // half.
    ScanPatterns();
    ScanChannels();
    // The strip reads "All", "Patterns", "Channels".
    Items.insert(Items.begin(), NewItem(ptChannels, "Channels"));
    Items.insert(Items.begin(), NewItem(ptPatterns, "Patterns"));
    Items.insert(Items.begin(), NewItem(ptAll, "All"));
    // Three strip tiles were put in front after the groups were recorded, so every bound moves by
    // 3.
    for (size_t g = 0; g < GroupStart.size(); ++g) GroupStart[g] += 3, GroupEnd[g] += 3;
    fAllAt = 0;
    Current = 0;
    // A negative scope keeps "All" at index 0, scope 0 selects "Patterns" at 1 and any other value
    // "Channels" at 2.
    if (scope >= 0) Current = scope ? 2 : 1;
  } else {
    GroupCount = scope < 0 ? 3 : 2;
    const std::string db = PluginDatabaseFolder();
    // Scope 0 scans generators only, scope 1 effects only, and other values both. Generators must
    // come first, as the layout treats group 0 as generators unless the scope is 1.
    if (scope != 1) ScanDatabase(db + "Generators", ptGenerator);
    if (scope != 0) ScanDatabase(db + "Effects", ptEffect);
  }
  ApplyCategoryFilter();
}

// Tells whether the current category admits a tile; with no current category everything passes.
bool TPickerModel::PassesCategory(const TPlugItem& item) const {
  const TPlugItem* cat = Item(Current);
  if (!cat || cat->Kind == ptAll) return true;
  // A category's kind is the bitwise complement of the tile kind it admits, so the kind values
  // must keep that pairing when one is added or renumbered.
  if (item.Kind != ~cat->Kind) return false;
  if (Mode != kPickerDatabase || (cat->Kind != ptGeneratorTag && cat->Kind != ptEffectTag)) return true;
  // One matching folder line is enough, so a plugin filed under both "Delay" and "Reverb" passes
  // for either tag.
  for (const std::string& line : SplitLines(item.Subtitle))
    if (StartsWithNoCase(line, UpperCaseAscii(cat->Title))) return true;
  return false;
}

void TPickerModel::ApplyCategoryFilter() {
  for (auto& item : Items)
    if (item->IsReal()) item->Visible = PassesCategory(*item);
}

// Handles one typed character, with 8 as backspace. It returns false when the text did not change,
// and true even if no tile matches, in which case candidate is -1. Only printable ASCII gets in,
// so one byte is one character and pop_back removes exactly one. A leading space is refused.
bool TPickerModel::TypeChar(uint32_t ch, int32_t& candidate) {
  candidate = -1;
  if (ch == 8) {
    if (Typed.empty()) return false;
    Typed.pop_back();
  } else {
    if (ch < 32 || ch > 126 || Typed.size() >= kPickerTypedMax) return false;
    if (Typed.empty() && ch == ' ') return false;
    Typed += char(ch);
  }
  UpdateDimming(candidate);
  return true;
}

void TPickerModel::UpdateDimming(int32_t& candidate) {
  candidate = -1;
  if (Typed.empty()) {
    for (auto& item : Items) item->Dimmed = false;
    return;
  }
  const std::string t = UpperCaseAscii(Typed);
  for (int32_t i = 0; i < Count(); ++i) {
    const TPlugItem& item = *Items[size_t(i)];
    if (item.IsReal() && item.Visible && StartsWithNoCase(item.Title, t)) candidate = i;
  }
  // Up to two letters must start the title; from three on they may stand anywhere in it. "me" dims
  // "Parametric EQ", but "met" leaves it lit. Hidden tiles are updated as well, so their state is
  // right when another category shows them.
  for (auto& item : Items) {
    if (!item->IsReal()) continue;
    const std::string title = UpperCaseAscii(item->Title);
    item->Dimmed = t.size() < 3 ? title.compare(0, t.size(), t) != 0 : title.find(t) == std::string::npos;
  }
  // With no title starting with the text, the first visible tile that contains it is offered.
  // Shorter text needs no such search, since a tile left undimmed by it would have matched as a
  // prefix already.
  if (candidate < 0 && t.size() >= 3)
    for (int32_t i = 0; i < Count(); ++i) {
      const TPlugItem& item = *Items[size_t(i)];
      if (item.IsReal() && item.Visible && !item.Dimmed) {
        candidate = i;
        break;
      }
    }
}

// Walks from the hovered tile to the next visible one, wrapping at both ends; direction is 1 or
// -1. With nothing hovered it enters at the first or last item. The n steps end on the starting
// tile itself, so a lone visible tile is returned again and -1 means none is visible.
int32_t TPickerModel::StepVisible(int32_t direction) const {
  const int32_t n = Count();
  if (n == 0) return -1;
  int32_t i = Hovered;
  for (int32_t k = 0; k < n; ++k) {
    i = i < 0 ? (direction > 0 ? 0 : n - 1) : (i + direction + n) % n;
    const TPlugItem& item = *Items[size_t(i)];
    if (item.IsReal() && item.Visible) return i;
  }
  return -1;
}

// Picks the nearest category tile to one side by screen position, not list order, so the strip
// must have been laid out. From x 300 with others at 100, 420 and 500, direction 1 gives distances
// -200, 120 and 200 and picks 420. There is no wrapping: past the last tile it returns -1.
int32_t TPickerModel::StepCategoryIndex(int32_t direction) const {
  const TPlugItem* cur = Item(Current);
  if (!cur) return -1;
  int32_t best = -1;
  double bestDistance = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    const TPlugItem& item = *Items[size_t(i)];
    if (!item.IsCategory() || i == Current) continue;
    const double d = (item.TargetX - cur->TargetX) * direction;
    if (d <= 0) continue;
    if (best < 0 || d < bestDistance) best = i, bestDistance = d;
  }
  return best;
}

// Turns the picker's target number into a place to load into. The effect flag matters only for
// negative targets; a number in none of the ranges returns the result with its default values.
TPickTarget DecodePickTarget(int32_t target, bool effect) {
  TPickTarget t;
  if (target < 0) {
    if (effect) {
      t.Where = TPickTarget::wFreeEffectSlot;
      return t;
    }
    // -10 and below give 0 or less, a new last channel; -9 gives 1, a new channel at the selected
    // one; -8 to -1 give 2 to 9, the first selected channel.
    const int32_t rule = target + 10;
    t.Where = rule <= 0 ? TPickTarget::wNewLastChannel
              : rule == 1 ? TPickTarget::wNewChannelAtSelected
                          : TPickTarget::wFirstSelectedChannel;
    return t;
  }
  if (target < 0x10000000) {
    t.Where = TPickTarget::wChannel;
    // The channel number sits above the low 16 bits, which are dropped: 0x00050000 to 0x0005FFFF
    // all mean channel 5.
    t.Channel = target / 0x10000;
    return t;
  }
  if (target >= kMixerBase && target <= 0x3FFFFFFF) {
    t.Where = TPickTarget::wMixerSlot;
    DecodeMixerSlotID(target - kMixerBase, t.Track, t.Slot);
  }
  return t;
}

namespace {

// Centres the row's tiles vertically and spreads the spare width: justified, or for the last
// row of a range gaps of at most 32 more and the whole row centred.
void FinishPickerRow(std::vector<TPlugItem*>& row, const TRect& rect, int32_t gap, bool lastRow, int32_t rowIndex,
                     int32_t& rowHeight) {
  rowHeight = 0;
  int32_t used = 0;
  for (TPlugItem* t : row) {
    rowHeight = std::max(rowHeight, t->Height + 2);
    used += t->Width + 2;
  }
  if (row.empty()) return;
  const int32_t gaps = int32_t(row.size()) - 1;
  // Each tile counts 2 pixels more than its bitmap. Three tiles of 98 in a width of 500 with gap 8
  // use 300 and leave 184 spare: a justified row adds 92 to each gap, while a last row adds 32 and
  // starts 60 in from the left. A row too wide has no spare instead of a negative one.
  const int32_t spare = std::max(0, rect.Width() - used - gaps * gap);
  double extra = 0, x = rect.Left;
  if (!lastRow && gaps > 0) {
    extra = double(spare) / gaps;
  } else {
    extra = gaps > 0 ? std::min(32.0, double(spare) / gaps) : 0;
    const double width = used + gaps * (gap + extra);
    x = rect.Left + (rect.Width() - width) / 2;
  }
  for (TPlugItem* t : row) {
    t->TargetX = x + (t->Width + 2) / 2.0;
    t->Row = rowIndex;
    x += t->Width + 2 + gap + extra;
  }
  for (TPlugItem* t : row) t->RowHeight = rowHeight;
}

}  // namespace

// Lays out the items from first up to but not including last: the category tiles at the front
// become a strip, and the rest that pass the filter are broken into rows below it. TargetX and
// TargetY are tile centres, not corners.
void LayoutPickerItems(TPickerModel& model, const TRect& rect, int32_t first, int32_t last, const TPickerLayout& how) {
  const int32_t g = how.Gap;
  int32_t i = first;
  TRect area = rect;
  // The leading category and tag tiles: their strip row at the top.
  std::vector<TPlugItem*> strip;
  while (i < last && model.Items[size_t(i)]->IsCategory()) strip.push_back(model.Items[size_t(i++)].get());
  if (!strip.empty()) {
    int32_t h = 0;
    for (TPlugItem* t : strip) h = std::max(h, t->Height + 2);
    // Strip tiles are placed once and then stay put while the tiles below change. Their height is
    // still taken off the area on every call, so the rows never move up under them.
    if (how.FirstLayout) {
      double x = rect.Left;
      for (TPlugItem* t : strip) {
        const double w = t->Width + 2;
        // The "..." and centred "All" tiles have fixed places and do not advance x, so the tags
        // close up from the left as if those were not there.
        if (t->Kind == ptMoreGenerators && how.BothCategories) t->TargetX = g + w / 2;
        else if (t->Kind == ptMoreGenerators || t->Kind == ptMoreEffects) t->TargetX = how.WindowWidth - g - w / 2;
        else if (t->Kind == ptAll && model.Mode == kPickerDatabase && how.BothCategories)
          t->TargetX = how.WindowWidth / 2.0;
        else {
          t->TargetX = x + w / 2;
          x += w + g;
        }
        t->TargetY = rect.Top + h / 2.0;
        t->RowHeight = h;
        t->Visible = true;
        t->SmoothX = t->TargetX;
        t->SmoothY = t->TargetY;
      }
    }
    area.Top += h + g;
  }
  // The rest in rows.
  std::vector<std::vector<TPlugItem*>> rows(1);
  int32_t x = area.Left;
  for (; i < last; ++i) {
    TPlugItem* t = model.Items[size_t(i)].get();
    if (t->IsCategory()) continue;
    t->Visible = model.PassesCategory(*t);
    if (!t->Visible) continue;
    const int32_t w = t->Width + 2;
    // A row is broken only when it already holds a tile. A tile wider than the area therefore gets
    // a row of its own, and NewRow never produces an empty one.
    if (!rows.back().empty() && (x + w > area.Right || t->NewRow)) {
      rows.emplace_back();
      x = area.Left;
    }
    rows.back().push_back(t);
    x += w + g;
  }
  // The list starts with one empty row, which remains when no tile passes the filter. It has to go
  // before the spacing below, which divides by the number of rows.
  if (rows.back().empty()) rows.pop_back();
  std::vector<int32_t> heights(rows.size());
  int32_t total = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    FinishPickerRow(rows[r], area, g, r + 1 == rows.size(), int32_t(r), heights[r]);
    total += heights[r];
  }
  if (rows.empty()) return;
  const int32_t spare = area.Height() - total;
  // Three rows of 100 in a height of 600 leave 300 spare, 100 per row, cut to a MaxRowGap of 16;
  // the block is 332 high and starts 134 down. If the rows do not fit, the gap is 0 and the block
  // sticks out equally at top and bottom.
  const double rowGap = std::max(0.0, std::min(double(how.MaxRowGap), double(spare) / double(rows.size())));
  double y = area.Top + (area.Height() - (total + rowGap * double(rows.size() - 1))) / 2;
  for (size_t r = 0; r < rows.size(); ++r) {
    for (TPlugItem* t : rows[r]) {
      t->TargetY = y + heights[r] / 2.0;
      // On the first layout tiles start at their places. Later only the targets change and the
      // smoothed position is left alone, so a tile can travel from where it was.
      if (how.FirstLayout) t->SmoothX = t->TargetX, t->SmoothY = t->TargetY;
    }
    y += heights[r] + rowGap;
  }
}

// Splits the window between the groups and lays out each one. Call it again after Current changes,
// since the filter and the widths both depend on it.
void RelayoutPicker(TPickerModel& model, int32_t width, int32_t height, double s, bool firstLayout) {
  model.ApplyCategoryFilter();
  const TRect area{int32_t(32 * s), int32_t(56 * s), width - int32_t(32 * s), height - int32_t(96 * s)};
  TPickerLayout how;
  how.Gap = int32_t(8 * s);
  how.MaxRowGap = int32_t(16 * s);
  how.WindowWidth = width;
  how.FirstLayout = firstLayout;
  const TPlugItem* cur = model.Item(model.Current);
  const int32_t curKind = cur ? cur->Kind : ptAll;
  // The two halves leave 80 scaled pixels between them: at width 1920 and scale 1 the area runs
  // from 32 to 1888, each half is 888 wide, and they cover 32 to 920 and 1000 to 1888.
  const int32_t half = (area.Width() - int32_t(80 * s)) / 2;
  const TRect left{area.Left, area.Top, area.Left + half, area.Bottom};
  const TRect right{area.Right - half, area.Top, area.Right, area.Bottom};
  if (model.Mode == kPickerProject) {
    // The strip spans the area; the groups below it take a half each unless one is current.
    const int32_t stripEnd = model.GroupStart.empty() ? model.Count() : model.GroupStart[0];
    how.BothCategories = true;
    int32_t stripHeight = 0;
    for (int32_t i = 0; i < stripEnd; ++i) stripHeight = std::max(stripHeight, model.Items[size_t(i)]->Height + 2);
    LayoutPickerItems(model, {area.Left, area.Top, area.Right, area.Top + stripHeight}, 0, stripEnd, how);
    TRect below = area;
    below.Top += stripHeight + how.Gap;
    for (size_t g = 0; g < model.GroupStart.size(); ++g) {
      const bool patterns = g == 0;
      TRect r = patterns ? TRect{below.Left, below.Top, below.Left + half, below.Bottom}
                         : TRect{below.Right - half, below.Top, below.Right, below.Bottom};
      // A selected category gets the full width. The other group keeps its half, but none of its
      // tiles pass the filter, so the two cannot overlap.
      if ((patterns && curKind == ptPatterns) || (!patterns && curKind == ptChannels)) r = below;
      LayoutPickerItems(model, r, model.GroupStart[g], model.GroupEnd[g], how);
    }
    return;
  }
  const bool both = model.GroupStart.size() > 1;
  how.BothCategories = both;
  for (size_t g = 0; g < model.GroupStart.size(); ++g) {
    const bool generators = g == 0 && model.Scope != 1;
    const int32_t ownTag = generators ? ptGeneratorTag : ptEffectTag;
    TRect r = area;
    if (both && curKind != ownTag) r = generators ? left : right;
    LayoutPickerItems(model, r, model.GroupStart[g], model.GroupEnd[g], how);
  }
}

// Eases out from 0 at p = 0 to 1 at p = 1, fast at first: p = 0.5 already gives about 0.91.
// Callers cap p at 1.
double PickerEase(double p) { return 1 - (std::pow(101.0, 1 - p) - 1) / 100; }

// F1 and F2 are fade factors from 0 to 1, and A is F1 on a scale of 0 to 256. A negative
// closingTime means the picker is open. Opening takes F1 about 286 ms and F2 500 ms: at 100 ms F1
// is 0.35, F2 about 0.61 and A 90. Closing takes both down together in 500 ms.
TPickerFade PickerFade(double elapsed, double closingTime, int32_t animationLevel) {
  TPickerFade f;
  if (animationLevel <= 1) {
    // Opaque at once, but the tiles still fade out while a closing runs.
    f.F1 = 1;
    f.F2 = closingTime < 0 ? 1 : 1 - PickerEase(std::min(1.0, closingTime * 0.002));
  } else if (closingTime < 0) {
    f.F1 = std::min(1.0, elapsed * 0.0035);
    f.F2 = PickerEase(std::min(1.0, elapsed * 0.002));
  } else {
    f.F1 = f.F2 = 1 - PickerEase(std::min(1.0, closingTime * 0.002));
  }
  f.A = int32_t(std::lround(f.F1 * 256));
  return f;
}

double PickerPulseRate(double tempo) {
  // Written as a negation so that NaN also becomes 120. Zero must not reach the doubling loop,
  // which would never end.
  if (!(tempo > 0)) tempo = 120;
  while (tempo <= 80) tempo *= 2;
  while (tempo > 160) tempo /= 2;
  // Tempo folded into the range above 80 up to 160, then given as pulses per millisecond at two a
  // beat: 60 becomes 120, a rate of 0.004 or one pulse every 250 ms.
  return tempo / 30000;
}

int32_t PatternTileHeight(int32_t screenWidth, int32_t screenHeight, int32_t count, double scale) {
  const double h = 120 - 1.4 * (double(screenWidth) * screenHeight / 1048576.0) * count;
  // The limits apply before scaling, so at scale 1.5 the height stays between 72 and 180. On a
  // 1920 by 1080 screen 20 patterns give about 64.6, which is cut to 64 at scale 1.
  return int32_t(std::clamp(h, 48.0, 120.0) * scale);
}

// Brightest at v = 0.5 and zero from 0.2 away on either side; v = 0.4 gives 0.5 squared, 0.25.
// With meterPulse the peak scales it: silence gives 0, a peak of 0.25 gives 0.75 times, and 1 or
// more gives 1.5 times.
double PickerStreakStrength(double v, bool meterPulse, double peak) {
  double strength = std::pow(std::max(0.0, 1 - 5 * std::abs(v - 0.5)), 2);
  if (meterPulse) strength *= std::min(1.5, 1.5 * std::sqrt(std::max(0.0, peak)));
  return strength;
}

// The blur shrinks as the tiles fade in: f2 = 0 gives 59, 0.5 gives 30 made odd as 31, and 1 gives
// 0. Results are odd or 0, and a radius of 1 is dropped as well.
int32_t PickerBlurRadius(double f2) {
  const int32_t n = (238 - int32_t(std::lround(236 * f2))) / 4;
  return n > 1 ? (n | 1) : 0;
}

// Colour of background row i of h: a vertical gradient, darkened towards the top over r rows and
// more weakly over the last r / 2. A height of 1 uses the top colour and avoids dividing by zero.
uint32_t PickerBackgroundRow(int32_t i, int32_t h, int32_t r, double f2) {
  const double top[3] = {23, 34, 40}, bottom[3] = {35, 32, 40};
  const double f = h > 1 ? double(i) / (h - 1) : 0;
  double c[3];
  for (int k = 0; k < 3; ++k) c[k] = top[k] + (bottom[k] - top[k]) * f;
  double alpha = 0.921875 * f2;
  // Stays -1 for rows outside both edge zones, which keep the plain gradient and alpha.
  double t = -1;
  if (r > 0 && i < r) t = 1 - double(i) / r;
  else if (r > 0 && i > h - r / 2) t = double(i - (h - r / 2)) / r;
  if (t >= 0) {
    const double shade = 1 - t * t * t;
    for (double& v : c) v *= shade;
    // At the zone's inner end shade nears 1 and alpha nears 0.921875 * f2, the value of the middle
    // rows, so no seam shows. At row 0 shade is 0, giving black at the full f2.
    alpha = f2 * (1 - 0.078125 * shade);
  }
  const auto a = uint32_t(std::lround(std::clamp(alpha, 0.0, 1.0) * 255));
  // Straight (not premultiplied) colour, blue in the low byte as the 32-bit bitmaps hold it.
  return a << 24 | uint32_t(std::lround(c[0])) << 16 | uint32_t(std::lround(c[1])) << 8 | uint32_t(std::lround(c[2]));
}

}  // namespace kw
