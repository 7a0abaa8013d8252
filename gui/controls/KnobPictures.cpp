#include "gui/controls/KnobPictures.h"

#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gui/base/DIB.h"

namespace kw::knobpictures {

namespace {

// Enough for every look of a full mixer at two highlight levels; past it all are dropped and
// kept anew, as a window painting new looks no longer meets the old ones.
constexpr size_t kLimit = 512;

struct TPicture {
  std::vector<uint32_t> Before, After;
};

struct TStore {
  std::unordered_map<std::string, TPicture> Pictures;
  // The paint between a missed CopyBack and its Keep.
  std::string PendingKey;
  TRect PendingBox{};
  std::vector<uint32_t> PendingBefore;
  bool Pending = false;
  uint64_t Copies = 0;
};

TStore& Store() {
  static TStore store;
  return store;
}

void ReadBlock(TDIB& dib, const TRect& r, std::vector<uint32_t>& out) {
  const size_t w = size_t(r.Width());
  out.resize(w * size_t(r.Height()));
  uint32_t* to = out.data();
  for (int32_t y = r.Top; y < r.Bottom; ++y, to += w) std::memcpy(to, dib.PixelAddress(r.Left, y), w * 4);
}

template <class T>
void Append(std::string& key, const T& value) {
  key.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

}  // namespace

bool CopyBack(TDIB& dib, const TRect& box, const std::string& key) {
  TStore& s = Store();
  s.Pending = false;
  if (dib.BitCount() != 32 || box.Right <= box.Left || box.Bottom <= box.Top) return false;
  // The box relative to the drawing origin and the pixel arithmetic join the key; the place
  // in the bitmap does not. The pixels under the box pick among pictures of one look.
  std::string full = key;
  Append(full, box);
  Append(full, dib.DrawMode());
  Append(full, dib.ChannelIndex);
  ReadBlock(dib, box, s.PendingBefore);
  uint64_t hash = 14695981039346656037ull;
  for (uint32_t p : s.PendingBefore) hash = (hash ^ p) * 1099511628211ull;
  Append(full, hash);
  const auto found = s.Pictures.find(full);
  if (found != s.Pictures.end() && found->second.Before == s.PendingBefore) {
    const size_t w = size_t(box.Width());
    const uint32_t* from = found->second.After.data();
    for (int32_t y = box.Top; y < box.Bottom; ++y, from += w) std::memcpy(dib.PixelAddress(box.Left, y), from, w * 4);
    ++s.Copies;
    return true;
  }
  s.PendingKey = std::move(full);
  s.PendingBox = box;
  s.Pending = true;
  return false;
}

void Keep(TDIB& dib) {
  TStore& s = Store();
  if (!s.Pending) return;
  s.Pending = false;
  if (s.Pictures.size() >= kLimit) s.Pictures.clear();
  TPicture& p = s.Pictures[s.PendingKey];
  p.Before = std::move(s.PendingBefore);
  ReadBlock(dib, s.PendingBox, p.After);
  s.PendingBefore.clear();
}

TStats Stats() { return {Store().Pictures.size(), Store().Copies}; }

void Forget() {
  TStore& s = Store();
  s.Pictures.clear();
  s.Pending = false;
}

}  // namespace kw::knobpictures
