/*
 * Keeps the clipboard's blocks in one process-wide table behind a mutex and lets an installed
 * bridge link that table to the system clipboard. Writers change the table under the lock, release
 * it, and then tell the bridge. Readers ask the bridge first: if another program holds the
 * clipboard, the local table is emptied and the bridge's answer is returned, otherwise the local
 * block is looked up. The text and file-list calls are encodings laid over the same block calls.
 */
#include "platform/Clipboard.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <map>
#include <mutex>
#include <new>

namespace kw {

namespace {

struct TClipboardState {
  std::mutex Lock;
  std::map<std::string, TClipboardFormat> Registered;  // by lower-case name
  TClipboardFormat NextFormat = 0xC000;
  std::map<TClipboardFormat, std::vector<uint8_t>> Blocks;
  size_t SizeLimit = SIZE_MAX;
};

// Not owned: nothing here deletes the bridge. Callers load the pointer once into a local, so the
// null test and the call that follows see the same object even if another thread replaces it in
// between.
std::atomic<TClipboardBridge*> gBridge{nullptr};

TClipboardState& State() {
  static TClipboardState state;
  return state;
}

std::string Lower(const std::string& text) {
  std::string result = text;
  // The unsigned char parameter matters: passing std::tolower a negative char is undefined, and
  // bytes of non-ASCII names may be negative.
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

// Copies the data in before touching the table, so a block over the limit or a failed allocation
// for the copy returns false with the old contents intact. A size equal to the limit is accepted.
bool StoreBlock(TClipboardFormat format, const void* data, size_t size, bool replaceAll) {
  TClipboardState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  if (size > s.SizeLimit) return false;
  std::vector<uint8_t> block;
  try {
    const auto* bytes = static_cast<const uint8_t*>(data);
    block.assign(bytes, bytes + size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (replaceAll) s.Blocks.clear();
  s.Blocks[format] = std::move(block);
  return true;
}

// Call this with the state lock released: a bridge that answers by calling GetLocalClipboardData
// would otherwise deadlock on the non-recursive mutex.
void TellBridge() {
  if (TClipboardBridge* b = gBridge.load()) b->Claimed();
}

// Asks the bridge (ask: its answer, true when another program holds the clipboard); the
// blocks kept here are then stale and go. False when the blocks here are current.
template <class F>
bool Foreign(F ask) {
  // The bridge is asked before the lock is taken, for the same reason as in TellBridge.
  TClipboardBridge* b = gBridge.load();
  if (!b || !ask(*b)) return false;
  TClipboardState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  s.Blocks.clear();
  return true;
}

}  // namespace

TClipboardFormat RegisterClipboardFormat(const std::string& name) {
  if (name.empty()) return 0;
  TClipboardState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  std::string key = Lower(name);
  auto it = s.Registered.find(key);
  if (it != s.Registered.end()) return it->second;
  // The first new name gets 0xC000, the next 0xC001. "Foo" and "FOO" both have the key "foo" and
  // so share one number.
  TClipboardFormat format = s.NextFormat++;
  s.Registered.emplace(key, format);
  return format;
}

bool SetClipboardData(TClipboardFormat format, const void* data, size_t size) {
  if (!StoreBlock(format, data, size, true)) return false;
  TellBridge();
  return true;
}

// Taken, `block` is left holding the block of this format it replaced (empty when there was
// none).
bool SetClipboardData(TClipboardFormat format, std::vector<uint8_t>&& block) {
  {
    TClipboardState& s = State();
    std::lock_guard<std::mutex> guard(s.Lock);
    // Checked before anything moves, so a refused caller still has its block.
    if (block.size() > s.SizeLimit) return false;
    // The caller gets the block of this format it replaces: its room, already in memory, is
    // cheaper to fill next time than a fresh one.
    std::vector<uint8_t> replaced;
    // The old block has to be swapped out before the clear below, which would destroy it.
    if (auto it = s.Blocks.find(format); it != s.Blocks.end()) replaced.swap(it->second);
    s.Blocks.clear();
    s.Blocks[format] = std::move(block);
    block = std::move(replaced);
  }
  TellBridge();
  return true;
}

bool AddClipboardData(TClipboardFormat format, const void* data, size_t size) {
  if (!StoreBlock(format, data, size, false)) return false;
  TellBridge();
  return true;
}

std::optional<std::vector<uint8_t>> GetClipboardData(TClipboardFormat format) {
  std::optional<std::vector<uint8_t>> foreign;
  // A foreign holder's answer is final even when it is nullopt. There is no falling back to the
  // local blocks, which Foreign has just dropped as stale.
  if (Foreign([&](TClipboardBridge& b) { return b.ReadForeign(format, foreign); })) return foreign;
  return GetLocalClipboardData(format);
}

std::optional<std::vector<uint8_t>> GetLocalClipboardData(TClipboardFormat format) {
  TClipboardState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  auto it = s.Blocks.find(format);
  if (it == s.Blocks.end()) return std::nullopt;
  return it->second;
}

bool ClipboardHasFormat(TClipboardFormat format) {
  bool has = false;
  if (Foreign([&](TClipboardBridge& b) { return b.HasForeign(format, has); })) return has;
  TClipboardState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  return s.Blocks.count(format) != 0;
}

void EmptyClipboard() {
  {
    TClipboardState& s = State();
    std::lock_guard<std::mutex> guard(s.Lock);
    s.Blocks.clear();
  }
  TellBridge();  // emptying makes this process the holder, as the system does
}

bool SetClipboardText(const std::string& text) {
  return SetClipboardData(CF_TEXT, text.data(), text.size());
}

std::optional<std::string> GetClipboardText() {
  auto block = GetClipboardData(CF_TEXT);
  if (!block) return std::nullopt;
  std::string text(block->begin(), block->end());
  // A zero byte ends the text, as it does for text blocks from elsewhere.
  size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return text;
}

// {"/a", "/bc"} packs to 8 bytes: "/a" and a zero, "/bc" and a zero, then the closing zero. An
// empty list packs to a single zero byte.
std::vector<uint8_t> PackFileList(const std::vector<std::string>& files) {
  std::vector<uint8_t> block;
  for (const std::string& f : files) {
    // An empty name would read back as the end of the list, and a zero inside a name would split
    // it in two, so both are left out.
    if (f.empty() || f.find('\0') != std::string::npos) continue;
    block.insert(block.end(), f.begin(), f.end());
    block.push_back(0);
  }
  block.push_back(0);
  return block;
}

std::vector<std::string> UnpackFileList(const std::vector<uint8_t>& block) {
  std::vector<std::string> files;
  size_t start = 0;
  // With the 8 bytes of "/a" and "/bc", the zero at 2 yields "/a" and moves start to 3, the zero
  // at 6 yields "/bc" and moves start to 7, and the zero at 7 equals start and ends the list.
  // Bytes after the last zero form no name and are dropped.
  for (size_t i = 0; i < block.size(); ++i) {
    if (block[i] != 0) continue;
    if (i == start) break;  // the empty name ends the list
    files.emplace_back(reinterpret_cast<const char*>(block.data()) + start, i - start);
    start = i + 1;
  }
  return files;
}

bool SetClipboardFiles(const std::vector<std::string>& files) {
  const std::vector<uint8_t> block = PackFileList(files);
  return SetClipboardData(CF_HDROP, block.data(), block.size());
}

std::optional<std::vector<std::string>> GetClipboardFiles() {
  auto block = GetClipboardData(CF_HDROP);
  if (!block) return std::nullopt;
  return UnpackFileList(*block);
}

void SetClipboardBridge(TClipboardBridge* bridge) { gBridge.store(bridge); }

void SetClipboardSizeLimit(size_t bytes) {
  TClipboardState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  // Applies to later stores; blocks already held stay, even if they are larger.
  s.SizeLimit = bytes;
}

}  // namespace kw
