// The 128-byte ID3 version 1 tag at the end of an MP3 file. Texts are held as UTF-8; the file
// stores them in the 8-bit code page.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

constexpr int kID3GenreCount = 126;
// The genre names of the version 1 list with its later extensions, by index.
extern const char* const ID3Genres[kID3GenreCount];

class TID3Tag {
 public:
  virtual ~TID3Tag() = default;

  std::string Title, Artist, Album, Year, Comment, Genre;
  int32_t TagPosition = 0;  // where the tag starts, or the file's end when it has none
  std::string FileName;
  bool Changed = false;

  // Stores the name and, when the file exists and the name is new, reads its tag.
  void SetFileName(const std::string& name);
  void SetTitle(const std::string& text);
  void SetComment(const std::string& text);
  void Refresh() { ReadTag(); }
  // Reads the tag of FileName; a file without one gives empty texts. A file that cannot be
  // opened throws EStreamError.
  virtual void ReadTag();
  // Writes the tag at TagPosition when something changed.
  virtual void WriteTag();
};

// The index of the genre name (letter case ignored); 255 when it is not in the list.
uint8_t GetGenreIndex(const std::string& name);
// The first n characters of the text, padded with blanks to n.
std::string PadText(const std::string& text, size_t n);
// The text without leading and trailing blanks and control characters.
std::string TrimTagText(const std::string& text);

}  // namespace kw
