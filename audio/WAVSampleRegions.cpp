// The loop, regions and markers of a sample.
#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "audio/WAVSample.h"

namespace kw {

const char RegionTypeIds[8][5] = {"loop", "rgn ", "beat", "dwnb", "trak", "indx", "wtsc", "none"};

void InitRegion(TWAVRegion& region) { region = TWAVRegion(); }

void TWAVSample::SetLoop(int32_t start, int32_t end) {
  Loop.RegionStart = start;
  Loop.RegionEnd = end;
}

// Index -1 stands for the loop, which is returned even while it is unset, unlike in IsRegionIndex.
// A pointer into Regions holds only until the list next changes.
TWAVRegion* TWAVSample::GetRegion(int index) {
  if (index == -1) return &Loop;
  if (index >= 0 && index < static_cast<int>(Regions.size())) return &Regions[index];
  return nullptr;
}

bool TWAVSample::IsRegionIndex(int index) const {
  if (index == -1) return Loop.RegionStart >= 0;
  return index >= 0 && index < static_cast<int>(Regions.size());
}

uint8_t TWAVSample::RegionTypeAt(int index) const {
  if (!IsRegionIndex(index)) return kRegionNone;
  return index == -1 ? Loop.RegionType : Regions[index].RegionType;
}

// Returns the index the region has after sorting. With 1000 frames, 1200..1500 becomes 999..999,
// since the end is cut first and the start may not pass it.
int TWAVSample::AddRegion(const std::string& name, int32_t start, int32_t end) {
  TWAVRegion region;
  region.RegionName = name;
  if (end != kRegionNoEnd) end = std::min(end, Length - 1);
  region.RegionEnd = end;
  region.RegionStart = std::min(start, end);
  Regions.push_back(region);
  return SortRegions(static_cast<int>(Regions.size()) - 1);
}

void TWAVSample::DeleteRegion(int index) {
  if (index < 0) {
    InitRegion(Loop);
    return;
  }
  if (index >= static_cast<int>(Regions.size())) return;
  // The last region fills the gap, which can break the order by start, so the list is sorted
  // again.
  Regions[index] = Regions.back();
  Regions.pop_back();
  SortRegions();
}

void TWAVSample::ClearRegions(uint8_t typeSet) { ClearRegionsInRange(0, Length - 1, typeSet); }

// A region goes when its start or its end lies in the range: for 100..200, 50..150 is cleared but
// 50..300, which spans it, stays. Cleared entries are only reset here, so indices hold during the
// scan; CheckRegions then takes them out.
void TWAVSample::ClearRegionsInRange(int32_t first, int32_t last, uint8_t typeSet) {
  for (int i = -1; i < static_cast<int>(Regions.size()); ++i) {
    if (!(typeSet & (1u << RegionTypeAt(i)))) continue;
    TWAVRegion& r = i == -1 ? Loop : Regions[i];
    if (r.RegionStart < 0) continue;
    // A marker counts as the single frame at its start.
    int32_t end = r.RegionEnd == kRegionNoEnd ? r.RegionStart : r.RegionEnd;
    bool startInside = r.RegionStart >= first && r.RegionStart <= last;
    bool endInside = end >= first && end <= last;
    if (startInside || endInside) InitRegion(r);
  }
  CheckRegions(false, false, kCheckAllRegions);
}

int TWAVSample::SortRegions(int trackedIndex) {
  // A stable sort by start: what repeated passes of neighbour swaps (only where the second
  // start is strictly below the first) give, in n log n.
  std::vector<size_t> order(Regions.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [this](size_t a, size_t b) { return Regions[a].RegionStart < Regions[b].RegionStart; });
  std::vector<TWAVRegion> sorted;
  sorted.reserve(Regions.size());
  // Starts 10, 50, 30 with trackedIndex 2 give the order 0, 2, 1 and the result 1. An index that
  // matches no region comes back unchanged.
  int tracked = trackedIndex;
  for (size_t k = 0; k < order.size(); ++k) {
    if (static_cast<int>(order[k]) == trackedIndex) tracked = static_cast<int>(k);
    sorted.push_back(std::move(Regions[order[k]]));
  }
  Regions.swap(sorted);
  return tracked;
}

namespace {

// A tuple of references, so comparing copies no strings; it must not outlive the region.
auto RegionKey(const TWAVRegion& r) {
  return std::tie(r.RegionStart, r.RegionEnd, r.TriggerNote, r.RegionType, r.RegionName, r.RegionInfo);
}

// Per region, a number shared by the regions equal to it (start, end, trigger note, type,
// name, info text), and per number how many regions have it.
void ClassifyRegions(const std::vector<TWAVRegion>& regions, std::vector<size_t>& classOf,
                     std::vector<size_t>& members) {
  std::vector<size_t> order(regions.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return RegionKey(regions[a]) < RegionKey(regions[b]); });
  classOf.assign(regions.size(), 0);
  members.clear();
  for (size_t k = 0; k < order.size(); ++k) {
    // Sorting has put equal regions side by side, so a new class opens where the key changes: A,
    // B, A give classOf 0, 1, 0 and members 2, 1.
    if (k == 0 || RegionKey(regions[order[k - 1]]) != RegionKey(regions[order[k]])) members.push_back(0);
    classOf[order[k]] = members.size() - 1;
    ++members.back();
  }
}

}  // namespace

// Bit 0 of mask selects the loop, which is clipped to the sample; any higher bit selects the whole
// list, whose unusable regions are removed. Length must be current before the call.
void TWAVSample::CheckRegions(bool fillMarkerEnds, bool dropDuplicates, uint32_t mask) {
  if ((mask & 1) && Loop.RegionStart >= 0) {
    Loop.RegionEnd = std::min(Loop.RegionEnd, Length - 1);
    Loop.RegionStart = std::min(Loop.RegionStart, Loop.RegionEnd);
  }
  if (!(mask & ~1u)) return;
  // Region i is examined in turn; a removed one takes the last region's place, which is
  // examined next. A region equal to one not examined yet goes (of equal regions the last
  // examined stays): the count of its equals still to come says so without a scan.
  std::vector<size_t> classOf, toCome;
  if (dropDuplicates) ClassifyRegions(Regions, classOf, toCome);
  size_t i = 0;
  while (i < Regions.size()) {
    if (dropDuplicates && --toCome[classOf[i]] > 0) Regions[i].RegionStart = -1;
    const TWAVRegion& r = Regions[i];
    // The start must be non-negative, before the end and inside the sample, so a region of a
    // single frame is removed. The -1 set for a duplicate fails here too.
    if (r.RegionStart >= 0 && r.RegionStart < r.RegionEnd && r.RegionStart < Length) {
      ++i;
    } else {
      Regions[i] = std::move(Regions.back());
      Regions.pop_back();
      if (dropDuplicates) {
        // classOf has to move along with the region, or the next round would count down the wrong
        // class.
        classOf[i] = classOf.back();
        classOf.pop_back();
      }
    }
  }
  SortRegions();
  // A marker's end is the next greater start: walked from the back, it is known at once.
  int32_t nextGreater = Length;
  for (size_t k = Regions.size(); k-- > 0;) {
    TWAVRegion& r = Regions[k];
    // Markers with equal starts share one limit: starts 100, 100, 250 in 1000 frames get the ends
    // 249, 249 and 999.
    if (k + 1 < Regions.size() && Regions[k + 1].RegionStart > r.RegionStart) nextGreater = Regions[k + 1].RegionStart;
    if (r.RegionEnd < Length) continue;
    if (r.RegionEnd != kRegionNoEnd)
      r.RegionEnd = Length - 1;
    else if (fillMarkerEnds)
      r.RegionEnd = nextGreater - 1;
  }
}

std::string TWAVSample::GetRegionName(int index) const {
  if (!IsRegionIndex(index)) return "";
  if (index == -1) return Loop.RegionName.empty() ? "Loop" : Loop.RegionName;
  const TWAVRegion& r = Regions[index];
  if (!r.RegionName.empty()) return r.RegionName;
  return std::string(r.RegionEnd == kRegionNoEnd ? "Marker" : "Region") + " #" + std::to_string(index + 1);
}

// Works out a marker's end without storing it, by the rule CheckRegions uses to fill ends, and
// needs the list sorted by start.
int32_t TWAVSample::GetRegionEnd(int index) const {
  if (index == -1) return Loop.RegionEnd;
  if (index < 0 || index >= static_cast<int>(Regions.size())) return -1;
  const TWAVRegion& r = Regions[index];
  if (r.RegionEnd != kRegionNoEnd) return r.RegionEnd;
  for (size_t j = index + 1; j < Regions.size(); ++j)
    if (Regions[j].RegionStart > r.RegionStart) return Regions[j].RegionStart - 1;
  return Length - 1;
}

// Compares the effective end, so a marker at 100 followed by a region at 250 is found as 100..249.
// A miss gives kRegionNoEnd because -1 already means the loop.
int TWAVSample::FindRegion(int32_t start, int32_t end, uint8_t typeSet, std::string* name) const {
  for (int i = -1; i < static_cast<int>(Regions.size()); ++i) {
    if (!(typeSet & (1u << RegionTypeAt(i)))) continue;
    const TWAVRegion& r = i == -1 ? Loop : Regions[i];
    if (r.RegionStart == start && GetRegionEnd(i) == end) {
      if (name) *name = GetRegionName(i);
      return i;
    }
  }
  if (name) name->clear();
  return kRegionNoEnd;
}

// Region ends play no part: among regions 100..199 and 500..599, with the loop left out of
// typeSet, frame 300 still gives the first.
int TWAVSample::FindRegionAt(int32_t frame, uint8_t typeSet) const {
  int found = kRegionNoEnd;
  for (int i = -1; i < static_cast<int>(Regions.size()); ++i) {
    if (!(typeSet & (1u << RegionTypeAt(i)))) continue;
    const TWAVRegion& r = i == -1 ? Loop : Regions[i];
    if (r.RegionStart > frame) break;
    found = i;
  }
  return found;
}

// Compares ranges only, not names or types, and looks only at earlier regions, so the first of
// several equal ranges is no duplicate.
bool TWAVSample::IsDuplicateRegion(int index) const {
  if (index < 0 || index >= static_cast<int>(Regions.size())) return false;
  const TWAVRegion& r = Regions[index];
  if (r.RegionEnd == kRegionNoEnd) return false;
  for (int j = index - 1; j >= 0 && Regions[j].RegionStart == r.RegionStart; --j)
    if (Regions[j].RegionEnd == r.RegionEnd) return true;
  return false;
}

int TWAVSample::FindFirstDownbeat() const {
  for (size_t i = 0; i < Regions.size(); ++i)
    if (Regions[i].RegionType == kRegionDownbeat) return static_cast<int>(i);
  return kRegionNoEnd;
}

bool TWAVSample::GetFirstDownbeat(int32_t& start) const {
  int index = FindFirstDownbeat();
  if (index == kRegionNoEnd) return false;
  start = Regions[index].RegionStart;
  return true;
}

void TWAVSample::SetDownbeat(int32_t frame) {
  int index = FindFirstDownbeat();
  if (index != kRegionNoEnd) {
    Regions[index].RegionStart = frame;
    Regions[index].RegionEnd = kRegionNoEnd;
    SortRegions();
    return;
  }
  index = AddRegion("Downbeat", frame, kRegionNoEnd);
  Regions[index].RegionType = kRegionDownbeat;
}

// 65 notes from 60 reach 124. Above that the base drops by whole octaves: 66 to 77 regions start
// at 48, 78 at 36, and it stops at 0.
int TWAVSample::GetSliceBaseNote() const {
  int n = static_cast<int>(Regions.size());
  if (n <= 65) return 60;
  return std::max(0, 60 - 12 * ((n - 65 + 11) / 12));
}

int TWAVSample::GetRegionNote(int index) const {
  if (index < 0 || index >= static_cast<int>(Regions.size())) return -1;
  if (Regions[index].TriggerNote >= 0) return Regions[index].TriggerNote;
  return index + GetSliceBaseNote();
}

namespace {

int32_t ScaleFrame(double factor, int32_t frame) {
  double v = std::nearbyint(factor * frame);
  if (v >= 2147483647.0) return 2147483646;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(v);
}

// An end scales as the frame after it does, so that a region keeps whole frames.
int32_t ScaleEnd(double factor, int32_t end) {
  // At factor 0.5, 100..199 becomes 50..99, because 200 scales to 100 and one is taken off;
  // scaling 199 itself would round to 100 and add a frame. The 64-bit sum keeps end + 1 from
  // overflowing.
  return ScaleFrame(factor, static_cast<int32_t>(std::min<int64_t>(int64_t{end} + 1, 2147483646))) - 1;
}

}  // namespace

// CheckRegions clips to Length, so the frames must already have their new count. A region shrunk
// to one frame is dropped: 100..109 at 0.1 becomes 10..10.
void TWAVSample::ScalePositions(double factor) {
  if (Loop.RegionStart >= 0) {
    Loop.RegionStart = ScaleFrame(factor, Loop.RegionStart);
    Loop.RegionEnd = ScaleEnd(factor, Loop.RegionEnd);
  }
  for (TWAVRegion& r : Regions) {
    if (r.RegionStart < 0) continue;
    r.RegionStart = ScaleFrame(factor, r.RegionStart);
    if (r.RegionEnd != kRegionNoEnd) r.RegionEnd = ScaleEnd(factor, r.RegionEnd);
  }
  CheckRegions(false, false, kCheckAllRegions);
  PositionScale = static_cast<float>(PositionScale * factor);
}

}  // namespace kw
