/*
 * Checks a clipboard reached through free functions, so its contents, registered formats and size
 * limit are shared by the whole process. The tests cover registering formats, replacing against
 * adding, refusal by size, handing over a vector by move, and use from four threads. A test that
 * stores data ends with EmptyClipboard, and a lowered size limit must go back to SIZE_MAX before
 * larger blocks are set.
 */
#include "platform/Clipboard.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace kw {
namespace {

TEST(Clipboard, FormatsAreRegisteredOncePerName) {
  TClipboardFormat a = RegisterClipboardFormat("Some Format");
  EXPECT_GE(a, 0xC000u);
  // Names match without regard to case, so this spelling gets the same id.
  EXPECT_EQ(RegisterClipboardFormat("some format"), a);
  EXPECT_NE(RegisterClipboardFormat("Other format"), a);
  EXPECT_EQ(RegisterClipboardFormat(""), 0u);
}

TEST(Clipboard, SetReplacesAddKeeps) {
  const uint8_t one[] = {1}, two[] = {2, 2};
  ASSERT_TRUE(SetClipboardData(CF_WAVE, one, 1));
  ASSERT_TRUE(AddClipboardData(CF_TEXT, two, 2));
  EXPECT_TRUE(ClipboardHasFormat(CF_WAVE));
  EXPECT_EQ(GetClipboardData(CF_TEXT)->size(), 2u);
  ASSERT_TRUE(SetClipboardData(CF_TEXT, two, 2));
  EXPECT_FALSE(ClipboardHasFormat(CF_WAVE));
  SetClipboardSizeLimit(1);
  EXPECT_FALSE(SetClipboardData(CF_WAVE, two, 2));
  EXPECT_TRUE(ClipboardHasFormat(CF_TEXT));  // a refused block leaves the clipboard as it was
  // A block handed over whole: refused, the caller keeps it; taken, it replaces everything.
  std::vector<uint8_t> block{3, 3, 3};
  // std::move only casts: a refused call must not empty the vector, because the same block is
  // offered again below.
  EXPECT_FALSE(SetClipboardData(CF_WAVE, std::move(block)));
  EXPECT_EQ(block, (std::vector<uint8_t>{3, 3, 3}));
  EXPECT_TRUE(ClipboardHasFormat(CF_TEXT));
  SetClipboardSizeLimit(SIZE_MAX);
  ASSERT_TRUE(SetClipboardData(CF_WAVE, std::move(block)));
  EXPECT_TRUE(block.empty());  // no block of that format was replaced
  EXPECT_EQ(GetClipboardData(CF_WAVE), (std::vector<uint8_t>{3, 3, 3}));
  EXPECT_FALSE(ClipboardHasFormat(CF_TEXT));
  // Taking a block hands back the one of its format it replaced; other formats just go.
  ASSERT_TRUE(AddClipboardData(CF_TEXT, two, 2));
  block = {4, 4};
  ASSERT_TRUE(SetClipboardData(CF_WAVE, std::move(block)));
  EXPECT_EQ(block, (std::vector<uint8_t>{3, 3, 3}));
  EXPECT_EQ(GetClipboardData(CF_WAVE), (std::vector<uint8_t>{4, 4}));
  EXPECT_FALSE(ClipboardHasFormat(CF_TEXT));
  block = {5};
  ASSERT_TRUE(SetClipboardData(CF_TEXT, std::move(block)));
  EXPECT_TRUE(block.empty());
  EXPECT_FALSE(ClipboardHasFormat(CF_WAVE));
  EmptyClipboard();
  EXPECT_FALSE(GetClipboardData(CF_TEXT));
}

TEST(Clipboard, TextStopsAtAZero) {
  // The length passed is 4, so the 'c' is stored too; reading the text is what ends at the zero.
  const char text[] = {'a', 'b', 0, 'c'};
  SetClipboardData(CF_TEXT, text, 4);
  EXPECT_EQ(GetClipboardText().value_or("?"), "ab");
  EmptyClipboard();
}

TEST(Clipboard, ConcurrentUse) {
  std::vector<std::thread> threads;
  // The threads write different texts (thread 3 ends with 3199) but register the same seven names,
  // so they meet on the same entries. Which text comes last is open; only its presence is checked.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) {
        SetClipboardText(std::to_string(t * 1000 + i));
        GetClipboardText();
        RegisterClipboardFormat("fmt " + std::to_string(i % 7));
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_TRUE(GetClipboardText().has_value());
  EmptyClipboard();
}

}  // namespace
}  // namespace kw
