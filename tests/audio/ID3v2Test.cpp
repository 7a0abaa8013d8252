// ID3 tags: version 2 frames read from hand-built tags (versions, flags, text encodings, long
// frames), version 2.3 tags written, and version 1 tags read and written.
#include <gtest/gtest.h>

#include <string>

#include "LoaderTestSupport.h"
#include "audio/ID3Tag.h"
#include "audio/ID3v2.h"
#include "core/Stream.h"

namespace kw {
namespace {

using test::TBEBytes;

// A tag of the version, with frames of 4-character (2.3) or 3-character (2.2) ids.
struct TTagImage {
  // Set this before adding frames: Frame picks the header layout from it at the time of the call.
  uint8_t Version = 3;
  uint8_t Flags = 0;
  TBEBytes Frames;
  // Appends one frame and returns the image, so calls can be chained. The id must have the length
  // that the version asks for, as it is written unchecked.
  TTagImage& Frame(const std::string& id, const std::vector<uint8_t>& content) {
    Frames.Text(id);
    if (Version == 2) {
      // Version 2.2 has a three-byte size and no frame flags: 300 bytes are written as 00, then 01
      // 2C.
      Frames.U8(static_cast<uint8_t>(content.size() >> 16)).U16(static_cast<uint16_t>(content.size()));
    } else {
      // Four bytes of size, then two bytes of frame flags, all clear.
      Frames.U32(static_cast<uint32_t>(content.size())).U16(0);
    }
    Frames.Raw(content);
    return *this;
  }
  // The leading 0 is the encoding byte for single-byte text; it counts towards the frame's size.
  TTagImage& Text(const std::string& id, const std::string& text) {
    std::vector<uint8_t> c = {0};
    c.insert(c.end(), text.begin(), text.end());
    return Frame(id, c);
  }
  std::vector<uint8_t> Bytes(const std::vector<uint8_t>& audio = {0xFF, 0xFB, 0x90, 0x00}) const {
    TBEBytes b;
    // The tag size covers frames and padding but not the ten header bytes.
    const uint32_t size = static_cast<uint32_t>(Frames.B.size() + 16);  // some padding
    b.Text("ID3").U8(Version).U8(0).U8(Flags);
    // The header size carries seven bits a byte, with the top bit clear: 300 becomes 00 00 02 2C.
    for (int shift : {21, 14, 7, 0}) b.U8((size >> shift) & 0x7F);
    b.Raw(Frames.B).Raw(std::vector<uint8_t>(16, 0)).Raw(audio);
    return b.B;
  }
};

class ID3v2Read : public ::testing::Test {
 protected:
  // Each call overwrites the same file and returns a fresh tag, so no field is left over from an
  // earlier image. The expectation holds even for images whose tag is rejected: the return value
  // reports that the file could be read, Exists that a tag was accepted.
  TID3v2 Read(const TTagImage& image) {
    test::WriteFile(Name, image.Bytes());
    TID3v2 tag;
    EXPECT_TRUE(tag.ReadFromFile(Name));
    return tag;
  }
  // Must stay declared before Name, whose initialiser uses it.
  test::TTempDir Dir;
  std::string Name = Dir.File("x.mp3");
};

TEST_F(ID3v2Read, TextFramesOfVersion23FillTheFields) {
  TTagImage image;
  image.Text("TIT2", " Song ").Text("TPE1", "Band").Text("TALB", "Album").Text("TYER", "2001");
  image.Frame("TRCK", {'0', '5', '/', '1', '2'}).Text("TCON", "(13)Pop").Text("TBPM", "128").Text("TENC", "enc");
  // Encoding, language, then the description "desc" with its closing zero; the comment proper
  // starts after that zero.
  image.Frame("COMM", {0, 'e', 'n', 'g', 'd', 'e', 's', 'c', 0, 'h', 'i'});
  image.Frame("WXXX", {0, 0, 'h', 't', 't', 'p'});
  image.Text("TXXX", "ignored");
  const TID3v2 tag = Read(image);
  EXPECT_TRUE(tag.Exists);
  EXPECT_EQ(tag.VersionID, 3);
  EXPECT_EQ(tag.Title, "Song");
  EXPECT_EQ(tag.Artist, "Band");
  EXPECT_EQ(tag.Album, "Album");
  EXPECT_EQ(tag.Year, "2001");
  EXPECT_EQ(tag.Track, 5);
  EXPECT_EQ(tag.Genre, "Pop");
  EXPECT_EQ(tag.BPM, "128");
  EXPECT_EQ(tag.Encoder, "enc");
  EXPECT_EQ(tag.Comment, "hi");
  EXPECT_EQ(tag.Link, "");  // a link frame's description comes first: here it is the empty text
}

TEST_F(ID3v2Read, Version22FramesAndOtherVersionsAndFlags) {
  TTagImage v22;
  v22.Version = 2;
  v22.Text("TT2", "Old").Text("TBP", "90");
  TID3v2 tag = Read(v22);
  EXPECT_EQ(tag.VersionID, 2);
  EXPECT_EQ(tag.Title, "Old");
  EXPECT_EQ(tag.BPM, "90");

  TTagImage v24;
  v24.Version = 4;
  v24.Text("TIT2", "New");
  tag = Read(v24);
  EXPECT_TRUE(tag.Exists);
  EXPECT_EQ(tag.VersionID, 4);
  // The version is recorded and the tag counts as present, but no frame of a 2.4 tag is read.
  EXPECT_EQ(tag.Title, "");

  TTagImage extended;
  // The extended header bit of version 2.3; a tag that has it set is treated as absent.
  extended.Flags = 0x40;
  extended.Text("TIT2", "X");
  tag = Read(extended);
  EXPECT_FALSE(tag.Exists);
  EXPECT_EQ(tag.Title, "");

  // Eleven bytes are enough for the ten-byte header, so the read succeeds and merely finds no tag.
  // The three-byte file below is too short for a header and fails, although it starts with the
  // right letters.
  test::WriteFile(Name, {0xFF, 0xFB, 0x90, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_TRUE(tag.ReadFromFile(Name));
  EXPECT_FALSE(tag.Exists);
  test::WriteFile(Name, {'I', 'D', '3'});
  EXPECT_FALSE(tag.ReadFromFile(Name));
  EXPECT_FALSE(tag.ReadFromFile(Dir.File("missing.mp3")));
}

TEST_F(ID3v2Read, TrackAndGenreTexts) {
  EXPECT_EQ(ParseTrack("05/12"), 5);
  EXPECT_EQ(ParseTrack("B"), 0);
  EXPECT_EQ(ParseTrack(" 7 "), 7);
  EXPECT_EQ(ExtractGenre("(13)Pop"), "Pop");
  // The number in parentheses is dropped and not looked up, so a genre given by number alone comes
  // out empty.
  EXPECT_EQ(ExtractGenre("(17)"), "");
  EXPECT_EQ(ExtractGenre("Rock"), "Rock");
}

TEST_F(ID3v2Read, UTF16CommentSkipsItsDescription) {
  TTagImage image;
  // Encoding 1, language, a description "d" with its byte-order mark, then the text "ok".
  image.Frame("COMM", {1, 'e', 'n', 'g', 0xFF, 0xFE, 'd', 0, 0, 0, 0xFF, 0xFE, 'o', 0, 'k', 0, 0, 0});
  // The title has the big-endian byte-order mark and the comment above the little-endian one, so
  // both orders are covered.
  image.Frame("TIT2", {1, 0xFE, 0xFF, 0, 'B', 0, 'E'});
  EXPECT_EQ(Read(image).Comment, "ok");
  EXPECT_EQ(Read(image).Title, "BE");
}

TEST_F(ID3v2Read, LongFrameGivesItsFirst250BytesAndTheWalkGoesOn) {
  TTagImage image;
  // The frame's content is 300 bytes. The reader keeps 250 of them but must still move on by all
  // 300, or it would look for TPE1 inside the run of letters.
  image.Text("TIT2", std::string(299, 'a'));
  image.Text("TPE1", "After");
  const TID3v2 tag = Read(image);
  EXPECT_EQ(tag.Title, std::string(249, 'a'));  // 250 bytes with the encoding byte
  EXPECT_EQ(tag.Artist, "After");
}

TEST(ID3v2Write, TitleOnlyTagAndItsPlaceInFrontOfTheAudio) {
  TID3v2 tag;
  tag.SetTitle("Hello   ");
  const std::string bytes = tag.BuildTag();
  // Ten bytes of tag header, ten of frame header and six of content: the encoding byte and "Hello"
  // without its trailing spaces. Fields left unset add no frames, and there is no padding.
  ASSERT_EQ(bytes.size(), 10u + 16u);
  // The explicit lengths here and below are needed because the expected bytes contain zeros, which
  // would end a plain literal early.
  EXPECT_EQ(bytes.substr(0, 6), std::string("ID3\x03\x00\x00", 6));
  EXPECT_EQ(bytes.substr(6, 4), std::string("\x00\x00\x00\x10", 4));  // header size 16
  EXPECT_EQ(bytes.substr(10, 4), "TIT2");
  EXPECT_EQ(bytes.substr(14, 4), std::string("\x00\x00\x00\x06", 4));  // frame size 6
  EXPECT_EQ(bytes.substr(20), std::string("\0Hello", 6));

  test::TTempDir dir;
  const std::string name = dir.File("a.mp3");
  TTagImage old;
  old.Text("TIT2", "Old title");
  // The file already has a tag, so saving has to put the new one in front of the three audio bytes
  // and leave those intact.
  test::WriteFile(name, old.Bytes({1, 2, 3}));
  tag.SetComment("note");
  tag.SetBPM(" 128 ");
  tag.Track = 3;
  ASSERT_TRUE(tag.SaveToFile(name));
  const std::vector<uint8_t> file = test::ReadFileBytes(name);
  ASSERT_GT(file.size(), 3u);
  EXPECT_EQ(std::vector<uint8_t>(file.end() - 3, file.end()), (std::vector<uint8_t>{1, 2, 3}));
  TID3v2 back;
  ASSERT_TRUE(back.ReadFromFile(name));
  EXPECT_EQ(back.Title, "Hello");
  EXPECT_EQ(back.Comment, "note");
  EXPECT_EQ(back.BPM, "128");
  EXPECT_EQ(back.Track, 3);
  // Saving needs an existing file; it does not create one.
  EXPECT_FALSE(tag.SaveToFile(dir.File("missing.mp3")));
}

TEST(ID3v1, ReadsAndWritesTheTagAtTheEnd) {
  test::TTempDir dir;
  const std::string name = dir.File("a.mp3");
  test::WriteFile(name, std::vector<uint8_t>(300, 0x55));
  TID3Tag tag;
  tag.SetFileName(name);
  EXPECT_EQ(tag.Title, "");
  // Without a tag the position is the file's length, which is where WriteTag then appends.
  EXPECT_EQ(tag.TagPosition, 300);

  tag.SetTitle("Title");
  tag.SetComment("A comment");
  // The genre is matched without regard to case but in the table's own spelling, so it reads back
  // below as "Psychadelic".
  tag.Genre = "psychadelic";
  EXPECT_TRUE(tag.Changed);
  tag.WriteTag();
  EXPECT_FALSE(tag.Changed);
  const std::vector<uint8_t> bytes = test::ReadFileBytes(name);
  ASSERT_EQ(bytes.size(), 428u);
  EXPECT_EQ(std::string(bytes.begin() + 300, bytes.begin() + 303), "TAG");
  // The tag is 128 bytes long, 300 + 128 = 428, and its last byte is the genre's index.
  EXPECT_EQ(bytes[427], 67);

  TID3Tag back;
  back.SetFileName(name);
  EXPECT_EQ(back.TagPosition, 300);
  EXPECT_EQ(back.Title, "Title");
  EXPECT_EQ(back.Comment, "A comment");
  EXPECT_EQ(back.Genre, "Psychadelic");
  EXPECT_EQ(GetGenreIndex("Dance Hall"), 125);
  // 255 stands for a name that is not in the genre table.
  EXPECT_EQ(GetGenreIndex("Polka Dub"), 255);
  EXPECT_EQ(PadText("abc", 5), "abc  ");
  EXPECT_EQ(PadText("abcdef", 3), "abc");
}

}  // namespace
}  // namespace kw
