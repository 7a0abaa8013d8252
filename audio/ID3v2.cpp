/*
 * Reads and writes the tag in front of an MP3's audio. On reading, ReadFromFile checks the ten
 * header bytes, ReadFrames walks the frames behind them, and SetTagItem puts the text of a known
 * frame into one of ten slots, which are then converted to UTF-8 and stored in the object's
 * fields. On writing, BuildTag fills slots in the same order, and SaveToFile puts its bytes and
 * the rest of the old file into a new file that replaces the old one. The slot order of kFrameIds
 * therefore ties both directions together.
 */
#include "audio/ID3v2.h"

#include <array>
#include <cstring>
#include <vector>

#include "audio/ID3Tag.h"
#include "core/Stream.h"
#include "platform/CodePage.h"
#include "platform/FileReplace.h"

namespace kw {

namespace {

// Longer texts are cut at this length; the rest of the frame is passed over.
constexpr size_t kFrameBuffer = 250;  // bytes of a frame's content that are read
constexpr int kSlots = 10;

// The frame ids: the ten of version 2.3, then the nine of version 2.2 (which has no link).
const char* const kFrameIds[19] = {"TIT2", "TPE1", "TALB", "TRCK", "TYER", "TCON", "COMM", "WXXX", "TENC",
                                   "TBPM", "TT2",  "TP1",  "TAL",  "TRK",  "TYE",  "TCO",  "COM",  "TEN",
                                   "TBP"};
// The slot (0-based) of each version 2.2 id.
const int kSlotOf22[9] = {0, 1, 2, 3, 4, 5, 6, 8, 9};

struct TTagInfo {
  uint8_t Header[10] = {};
  int64_t FileSize = 0;
  std::array<std::string, kSlots> Texts;  // the 8-bit texts by slot
};

// A size byte carries 7 bits, and the 10 header bytes are added: 00 00 02 01 gives 2 x 128 + 1 +
// 10 = 267. A tag that claims more than the file holds yields 0, which ReadFromFile takes as
// nothing to read.
int64_t TagSizeOf(const uint8_t* header, int64_t fileSize) {
  const int64_t size = (int64_t{header[6] & 0x7F} << 21) + (int64_t{header[7] & 0x7F} << 14) +
                       (int64_t{header[8] & 0x7F} << 7) + (header[9] & 0x7F) + 10;
  return size > fileSize ? 0 : size;
}

// Tells whether the first content byte is taken as an encoding byte. TRCK is left out because
// SetTagItem looks at its first byte separately.
bool IsEncodedTextFrame(const std::string& id) {
  if (id == "TRCK" || id == "TXX") return false;
  return id[0] == 'T' || id == "COMM" || id == "WXXX";
}

// The text of a frame's content (a zero-filled buffer of kFrameBuffer bytes) into its slot.
void SetTagItem(const std::string& id, const uint8_t* content, TTagInfo& info) {
  int slot = -1;
  // The first ten ids are their own slot; the later ones go through the second table. TEN is index
  // 17, so kSlotOf22[7] gives slot 8, the one of TENC.
  for (int i = 0; i < 19; ++i)
    if (id == kFrameIds[i]) slot = i < kSlots ? i : kSlotOf22[i - kSlots];
  if (slot < 0) return;
  size_t at = 0;
  bool wide = false, bigEndian = false;
  if (IsEncodedTextFrame(id)) {
    wide = content[0] == 1;
    if (id == "COMM" || id == "COM") {
      at = 4;  // encoding and language
      // A short description stands before the comment's text, ended by a zero byte or, in 16-bit
      // text, by a zero pair. The search moves by whole units so that the halves of two
      // neighbouring characters are not taken for the end.
      const size_t step = wide ? 2 : 1;
      while (at + step <= kFrameBuffer && !(content[at] == 0 && (!wide || content[at + 1] == 0))) at += step;
      at += step;
    } else {
      at = 1;
    }
    // A byte order mark makes the text 16-bit whatever the encoding byte says, and is itself
    // skipped.
    if (at + 1 < kFrameBuffer && ((content[at] == 0xFF && content[at + 1] == 0xFE) ||
                                   (content[at] == 0xFE && content[at + 1] == 0xFF))) {
      bigEndian = content[at] == 0xFE;
      wide = true;
      at += 2;
    }
  }
  // A track frame is read whole, but an encoding byte 0 in front would end its text at once.
  if ((id == "TRCK" || id == "TRK") && content[0] <= 3) at = 1;
  std::string text;
  if (wide) {
    // One byte of each unit: the low one (the first in little-endian text).
    for (size_t i = at + (bigEndian ? 1 : 0); i < kFrameBuffer && content[i] != 0; i += 2)
      text += static_cast<char>(content[i]);
  } else {
    for (size_t i = at; i < kFrameBuffer && content[i] != 0; ++i) text += static_cast<char>(content[i]);
  }
  // When a tag repeats a frame, the last one wins.
  info.Texts[slot] = text;
}

// Walks by the sizes in the frame headers and seeks to each frame afresh, because at most
// kFrameBuffer bytes of the previous one were read. The position grows by at least the header
// size, so a frame of size 0 cannot hold up the loop.
void ReadFrames(TStream& file, int64_t tagSize, int version, TTagInfo& info) {
  int64_t pos = 10;
  const size_t headerSize = version == 2 ? 6 : 10;
  while (pos < tagSize && pos < info.FileSize) {
    uint8_t header[10];
    if (file.Seek(pos, soBeginning) < 0 || file.Read(header, headerSize) < static_cast<int64_t>(headerSize)) return;
    if (header[0] < 'A' || header[0] > 'Z') return;  // padding
    const std::string id(reinterpret_cast<char*>(header), version == 2 ? 3 : 4);
    // Frame sizes use all 8 bits of a byte, unlike the tag size. Version 2.2 has a 3-byte id and a
    // 3-byte size; 2.3 has 4 bytes for each and two flag bytes, which are ignored.
    const int64_t size = version == 2 ? (int64_t{header[3]} << 16 | header[4] << 8 | header[5])
                                      : (int64_t{header[4]} << 24 | header[5] << 16 | header[6] << 8 | header[7]);
    // The zero fill ends a short text right after its last byte.
    uint8_t content[kFrameBuffer] = {};
    const int64_t want = std::min<int64_t>(size, kFrameBuffer);
    if (want > 0 && file.Read(content, want) < 0) return;
    SetTagItem(id, content, info);
    pos += static_cast<int64_t>(headerSize) + size;
  }
}

std::string TrimRightBlanks(const std::string& text) {
  size_t last = text.size();
  while (last > 0 && text[last - 1] == ' ') --last;
  return text.substr(0, last);
}

std::string TrimBlanks(const std::string& text) {
  size_t first = 0;
  while (first < text.size() && text[first] == ' ') ++first;
  return TrimRightBlanks(text.substr(first));
}

bool ReadHeader(TStream& file, TTagInfo& info) {
  info.FileSize = file.Size();
  return file.Read(info.Header, 10) == 10;
}

}  // namespace

uint8_t ParseTrack(const std::string& text) {
  std::string t = TrimTagText(text);
  const size_t slash = t.find('/');
  if (slash != std::string::npos) t = t.substr(0, slash);
  // Nine characters at most keep the value within a 32-bit long.
  if (t.empty() || t.size() > 9) return 0;
  size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
  if (i == t.size()) return 0;
  long value = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return 0;
    value = value * 10 + (t[i] - '0');
  }
  if (t[0] == '-') value = -value;
  return static_cast<uint8_t>(value);
}

std::string ExtractGenre(const std::string& text) {
  std::string t = TrimTagText(text);
  // A text of only "(17)" gives an empty genre; the number is not looked up.
  const size_t close = t.rfind(')');
  if (close != std::string::npos) t.erase(0, close + 1);
  return t;
}

void TID3v2::ResetData() {
  Exists = false;
  VersionID = 0;
  Size = 0;
  Track = 0;
  Title.clear(), Artist.clear(), Album.clear(), Year.clear(), Genre.clear();
  Comment.clear(), Link.clear(), Encoder.clear(), BPM.clear();
}

void TID3v2::SetTitle(const std::string& text) { Title = TrimRightBlanks(text); }
void TID3v2::SetArtist(const std::string& text) { Artist = TrimRightBlanks(text); }
void TID3v2::SetYear(const std::string& text) { Year = TrimRightBlanks(text); }
void TID3v2::SetGenre(const std::string& text) { Genre = TrimRightBlanks(text); }
void TID3v2::SetComment(const std::string& text) { Comment = TrimRightBlanks(text); }
void TID3v2::SetLink(const std::string& text) { Link = TrimBlanks(text); }
void TID3v2::SetBPM(const std::string& text) { BPM = TrimBlanks(text); }
void TID3v2::SetEncoder(const std::string& text) { Encoder = TrimBlanks(text); }

bool TID3v2::ReadFromFile(const std::string& fileName) {
  ResetData();
  try {
    TFileStream file(fileName, fmOpenRead);
    TTagInfo info;
    if (!ReadHeader(file, info)) return false;
    // A file without a tag, or with either of these header flags set, still counts as read; Exists
    // stays false.
    if (std::memcmp(info.Header, "ID3", 3) != 0 || (info.Header[5] & 0x60)) return true;
    Exists = true;
    VersionID = info.Header[3];
    Size = static_cast<int32_t>(TagSizeOf(info.Header, info.FileSize));
    // A tag of another version is reported with its version and size, but its texts stay empty.
    if ((VersionID != 2 && VersionID != 3) || Size <= 0) return true;
    ReadFrames(file, Size, VersionID, info);
    auto text = [&](int slot) { return AnsiToUtf8(info.Texts[slot]); };
    Title = TrimTagText(text(0));
    Artist = TrimTagText(text(1));
    Album = TrimTagText(text(2));
    Track = ParseTrack(text(3));
    Year = TrimTagText(text(4));
    Genre = ExtractGenre(text(5));
    Comment = text(6);
    Link = text(7);
    Encoder = text(8);
    BPM = text(9);
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}

std::string TID3v2::BuildTag() const {
  std::array<std::string, kSlots> slots = {Utf8ToAnsi(Title), Utf8ToAnsi(Artist), Utf8ToAnsi(Album),
                                           Track ? std::to_string(Track) : std::string(), Utf8ToAnsi(Year),
                                           Utf8ToAnsi(Genre), std::string(), std::string(),
                                           Utf8ToAnsi(Encoder), Utf8ToAnsi(BPM)};
  // Language and an empty description, the layout SetTagItem skips: with the encoding byte in
  // front, the text starts at content byte 5.
  if (!Comment.empty()) slots[6] = std::string("eng", 3) + '\0' + Utf8ToAnsi(Comment);
  if (!Link.empty()) slots[7] = std::string("eng", 3) + '\0' + Utf8ToAnsi(Link);
  uint32_t size = 0;
  // Besides its text a frame costs 11 bytes, a 10-byte header and the encoding byte. A title of 3
  // letters adds 14 here and gets a frame size of 4.
  for (const std::string& s : slots)
    if (!s.empty()) size += static_cast<uint32_t>(s.size()) + 11;
  std::string tag = "ID3";
  tag += {3, 0, 0};
  // Only 7 bits go into each byte, the form TagSizeOf reads back.
  for (int shift : {21, 14, 7, 0}) tag += static_cast<char>((size >> shift) & 0x7F);
  for (int i = 0; i < kSlots; ++i) {
    if (slots[i].empty()) continue;
    const uint32_t frameSize = static_cast<uint32_t>(slots[i].size()) + 1;
    tag += kFrameIds[i];
    for (int shift : {24, 16, 8, 0}) tag += static_cast<char>((frameSize >> shift) & 0xFF);
    tag += std::string(3, '\0');  // flags and the encoding byte
    tag += slots[i];
  }
  return tag;
}

bool TID3v2::SaveToFile(const std::string& fileName) {
  std::string temp;
  try {
    TFileStream file(fileName, fmOpenRead);
    TTagInfo info;
    if (!ReadHeader(file, info)) return false;
    temp = CreateFileBeside(fileName);
    if (temp.empty()) return false;
    {
      // The inner block closes the new file before it takes the old one's place.
      TFileStream out(temp, fmOpenWrite);
      const std::string tag = BuildTag();
      out.WriteBuffer(tag.data(), static_cast<int64_t>(tag.size()));
      // ReadHeader has moved past the first ten bytes, which CopyWithoutTag has to see.
      file.Seek(0, soBeginning);
      CopyWithoutTag(file, out);
      // Throwing leads to the handler below, which removes the new file, so the old one stays as
      // it was.
      if (!out.Flush()) throw EStreamError("Stream write error");
    }
    return ReplaceFileWith(temp, fileName);
  } catch (const EStreamError&) {
    if (!temp.empty()) RemoveFile(temp);
    return false;
  }
}

// Looks at ten bytes and goes back, so a source without a tag, or with fewer than ten bytes left,
// is copied whole from where it stood.
void CopyWithoutTag(TStream& source, TStream& target) {
  const int64_t start = source.Position();
  uint8_t header[10];
  const int64_t got = source.Read(header, 10);
  source.Seek(start, soBeginning);
  if (got == 10 && std::memcmp(header, "ID3", 3) == 0) source.Seek(start + TagSizeOf(header, source.Size()), soBeginning);
  std::vector<uint8_t> buffer(1 << 16);
  for (int64_t n; (n = source.Read(buffer.data(), static_cast<int64_t>(buffer.size()))) > 0;)
    target.WriteBuffer(buffer.data(), n);
}

}  // namespace kw
