#include "platform/WinMessages.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace kw {
namespace {

TEST(WinMessages, PostedMessagesArriveInOrderAndSentOnesWaitForTheGUIThread) {
  SetGUIThread();
  std::vector<uint32_t> seen;
  HWND wnd = CreateWindowHandle([&](const TMsg& m) {
    seen.push_back(m.Message);
    return static_cast<intptr_t>(m.WParam * 2);
  });
  EXPECT_TRUE(PostMessage(wnd, WM_USER + 1, 0, 0));
  EXPECT_TRUE(PostMessage(wnd, WM_USER + 2, 0, 0));
  EXPECT_FALSE(PostMessage(wnd + 1, WM_USER, 0, 0));  // no such window
  EXPECT_EQ(SendMessage(wnd, WM_USER + 3, 21, 0), 42);  // on the GUI thread: at once

  ProcessMessages();
  EXPECT_EQ(seen, (std::vector<uint32_t>{WM_USER + 3, WM_USER + 1, WM_USER + 2}));

  intptr_t fromThread = 0;
  std::thread t([&] { fromThread = SendMessage(wnd, WM_USER + 4, 5, 0); });
  // The sender waits until this thread handles its message.
  while (seen.size() < 4) ProcessMessages();
  t.join();
  EXPECT_EQ(fromThread, 10);
  EXPECT_EQ(seen.back(), WM_USER + 4);

  PostQuitMessage(7);
  PostMessage(wnd, WM_USER + 5, 0, 0);
  EXPECT_FALSE(ProcessMessages());  // stops at the quit and leaves it queued
  EXPECT_EQ(RunMessageLoop(), 7);
  ProcessMessages();
  DestroyWindowHandle(wnd);
  EXPECT_FALSE(IsWindowHandle(wnd));
}

}  // namespace
}  // namespace kw
