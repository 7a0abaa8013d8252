#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/Clipboard.h"

namespace kw {
namespace {

TEST(Clipboard, NamedFormatsAreNumberedOnce) {
  const uint32_t a = RegisterClipboardFormat("Test clipboard format A");
  EXPECT_GE(a, 0xC000u);
  EXPECT_EQ(RegisterClipboardFormat("test CLIPBOARD format a"), a);
  EXPECT_NE(RegisterClipboardFormat("Test clipboard format B"), a);
  EXPECT_EQ(GetClipboardFormatName(a), "Test clipboard format A");
  EXPECT_EQ(RegisterClipboardFormat(""), 0u);
  EXPECT_EQ(GetClipboardFormatName(CF_DIB), "");
}

TEST(Clipboard, DataByFormat) {
  EmptyClipboard();
  SetClipboardData(CF_TEXT, {1, 2, 3});
  SetClipboardData(CF_DIB, {4});
  std::vector<uint8_t> out;
  ASSERT_TRUE(GetClipboardData(CF_TEXT, out));
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
  EmptyClipboard();
  EXPECT_FALSE(GetClipboardData(CF_TEXT, out));
}

TEST(Clipboard, RegistersFromManyThreads) {
  std::vector<uint32_t> ids(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&ids, i] { ids[size_t(i)] = RegisterClipboardFormat("Shared threaded format"); });
  for (std::thread& t : threads) t.join();
  for (uint32_t id : ids) EXPECT_EQ(id, ids[0]);
}

}  // namespace
}  // namespace kw
