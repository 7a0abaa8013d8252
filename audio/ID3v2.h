// The ID3 version 2 tag at the front of an MP3 file: versions 2.2 and 2.3 are read, 2.3 is
// written. Ten frames are known (title, artist, album, track, year, genre, comment, link,
// encoder, tempo); everything else is skipped on reading and not kept on writing. Texts are
// held as UTF-8; the file stores them in the 8-bit code page.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

class TStream;

class TID3v2 {
 public:
  TID3v2() { ResetData(); }

  bool Exists = false;
  uint8_t VersionID = 0;  // the tag's major version
  int32_t Size = 0;       // with its header
  std::string Title, Artist, Album;
  uint8_t Track = 0;
  std::string Year, Genre, Comment, Link, Encoder, BPM;

  void ResetData();
  // Without trailing blanks.
  void SetTitle(const std::string& text);
  void SetArtist(const std::string& text);
  void SetYear(const std::string& text);
  void SetGenre(const std::string& text);
  void SetComment(const std::string& text);
  // Without leading and trailing blanks.
  void SetLink(const std::string& text);
  void SetBPM(const std::string& text);
  void SetEncoder(const std::string& text);

  // True when the file's first 10 bytes could be read, also when it has no tag.
  bool ReadFromFile(const std::string& fileName);
  // Rewrites the file with this tag in front of its audio (an old version 2 tag replaced);
  // true when it was rewritten. The file is written beside and renamed over the old one.
  bool SaveToFile(const std::string& fileName);
  // The version 2.3 tag's bytes (header and frames).
  std::string BuildTag() const;
};

// Copies the source from its position to the target, leaving out a version 2 tag at that
// position.
void CopyWithoutTag(TStream& source, TStream& target);
// "05/12" gives 5; a text that is no number gives 0.
uint8_t ParseTrack(const std::string& text);
// "(17)Rock" gives "Rock"; everything up to the last ")" goes.
std::string ExtractGenre(const std::string& text);

}  // namespace kw
