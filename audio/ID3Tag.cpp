/*
 * Reads and writes the 128-byte ID3v1 tag at the end of a file. Setting the file name loads the
 * tag and remembers where it starts, or the end of the file when there is none. The title and
 * comment setters raise Changed, and WriteTag does nothing without it, then rebuilds the whole
 * block at the remembered position. Text is UTF-8 in memory and ANSI in the file.
 */
#include "audio/ID3Tag.h"

#include <cstring>
#include <filesystem>

#include "core/AllTools.h"
#include "core/Stream.h"
#include "platform/CodePage.h"

namespace kw {

// The position in this table is the byte stored in the file, so entries must not be moved or
// removed.
const char* const ID3Genres[kID3GenreCount] = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop",
    "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game",
    "Sound Clip", "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative",
    "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial",
    "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40",
    "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave", "Psychadelic", "Rave",
    "Showtunes", "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical",
    "Rock & Roll", "Hard Rock", "Folk", "Folk-Rock", "National Folk", "Swing", "Fast Fusion", "Bebob",
    "Latin", "Revival", "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock",
    "Psychedelic Rock", "Symphonic Rock", "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic",
    "Humour", "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus",
    "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad", "Power Ballad",
    "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo", "A capella", "Euro-House", "Dance Hall",
};

namespace {

// A field: up to its first zero byte, trimmed, as UTF-8.
std::string Field(const uint8_t* p, size_t size) {
  // A field filled to its last byte has no zero, so the size limits the search.
  const void* zero = std::memchr(p, 0, size);
  const size_t length = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - p) : size;
  return TrimTagText(AnsiToUtf8(reinterpret_cast<const char*>(p), length));
}

}  // namespace

// Strips spaces and control characters at both ends; blank text becomes empty. The unsigned casts
// matter: as signed values, UTF-8 bytes from 128 up would be negative and be cut off too.
std::string TrimTagText(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && static_cast<uint8_t>(text[first]) <= ' ') ++first;
  while (last > first && static_cast<uint8_t>(text[last - 1]) <= ' ') --last;
  return text.substr(first, last - first);
}

// Returns exactly n bytes, cut or filled with spaces, because the tag's fields sit at fixed
// offsets. "Blues" padded to 30 gets 25 spaces.
std::string PadText(const std::string& text, size_t n) {
  std::string out = text.substr(0, std::min(n, text.size()));
  out.resize(n, ' ');
  return out;
}

// Ignores ASCII case. Names not in the table, such as the "Unknown" that ReadTag sets, give 255.
uint8_t GetGenreIndex(const std::string& name) {
  const std::string upper = UpperCaseAscii(name);
  for (int i = 0; i < kID3GenreCount; ++i)
    if (UpperCaseAscii(ID3Genres[i]) == upper) return static_cast<uint8_t>(i);
  return 255;
}

void TID3Tag::SetFileName(const std::string& name) {
  if (name == FileName) return;
  FileName = name;
  // With the error code a failed check doesn't throw but counts as a missing file, and nothing is
  // read.
  std::error_code ec;
  if (std::filesystem::exists(name, ec)) ReadTag();
}

void TID3Tag::SetTitle(const std::string& text) {
  if (text == Title) return;
  Title = text;
  Changed = true;
}

void TID3Tag::SetComment(const std::string& text) {
  if (text == Comment) return;
  Comment = text;
  Changed = true;
}

void TID3Tag::ReadTag() {
  TFileStream file(FileName, fmOpenRead);
  const int64_t size = file.Size();
  uint8_t block[128];
  std::memset(block, ' ', sizeof(block));
  bool found = false;
  if (size >= 128 && file.Seek(size - 128, soBeginning) >= 0 && file.Read(block, 128) == 128)
    found = std::memcmp(block, "TAG", 3) == 0;
  if (found) {
    TagPosition = static_cast<int32_t>(size - 128);
  } else {
    // The block may hold the last 128 bytes of audio by now, so it is blanked again before the
    // fields are taken from it; the text fields then come out empty.
    std::memset(block, ' ', sizeof(block));
    std::memcpy(block, "TAG", 3);
    // With no tag found the position is the file's end, so WriteTag appends one instead of
    // overwriting audio.
    TagPosition = static_cast<int32_t>(size);
  }
  // The fields follow the 3-byte mark without gaps: 3 + 30 + 30 + 30 + 4 + 30 = 127, the offset of
  // the genre byte. They are assigned directly, so loading doesn't raise Changed.
  Title = Field(block + 3, 30);
  Artist = Field(block + 33, 30);
  Album = Field(block + 63, 30);
  Year = Field(block + 93, 4);
  Comment = Field(block + 97, 30);
  Genre = block[127] < kID3GenreCount ? ID3Genres[block[127]] : "Unknown";
}

void TID3Tag::WriteTag() {
  if (!Changed) return;
  // Converted to ANSI before padding, since the field widths count bytes in the file; padding
  // UTF-8 first could shift the later fields.
  std::string block = "TAG" + PadText(Utf8ToAnsi(Title), 30) + PadText(Utf8ToAnsi(Artist), 30) +
                      PadText(Utf8ToAnsi(Album), 30) + PadText(Utf8ToAnsi(Year), 4) +
                      PadText(Utf8ToAnsi(Comment), 30);
  block += static_cast<char>(GetGenreIndex(Genre));
  TFileStream file(FileName, fmOpenReadWrite);
  file.Seek(TagPosition, soBeginning);
  file.WriteBuffer(block.data(), static_cast<int64_t>(block.size()));
  // Cleared last, so an exception during the write leaves the change pending. TagPosition stays
  // valid: a tag just appended starts there and is overwritten next time.
  Changed = false;
}

}  // namespace kw
