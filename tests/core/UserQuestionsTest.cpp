/*
 * Checks on which thread a hint box appears. A worker's boxes are held back while a main-thread
 * queue exists, and appear in order once the GUI thread drains it; without a queue the worker
 * shows its own. A recording presenter stands in for the real box and notes text, flags and
 * thread.
 */
#include "core/UserQuestions.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/GUIUpdate.h"
#include "core/LFFIFO.h"
#include "platform/MessageBox.h"
#include "platform/WinMessages.h"

namespace kw {
namespace {

std::vector<std::string> gShown;
std::vector<std::thread::id> gShownOn;

int32_t Record(const std::string& caption, const std::string& body, uint32_t flags) {
  gShown.push_back(caption + "|" + body + "|" + std::to_string(flags));
  gShownOn.push_back(std::this_thread::get_id());
  return IDOK;
}

TEST(UserQuestions, HintBoxFromAnotherThreadWaitsForTheGUIThread) {
  SetGUIThread();
  CreateMainThreadQueue();
  gShown.clear();
  gShownOn.clear();
  TMessageBoxPresenter previous = SetMessageBoxPresenter(Record);
  std::thread worker([] {
    PostHintMessageBox("Error|first", MB_ICONHAND);
    PostHintMessageBox("Error|second", MB_ICONHAND);
  });
  // Joining first means both posts are done and the recorded lists can be read without a race.
  worker.join();
  EXPECT_TRUE(gShown.empty());
  EXPECT_TRUE(GUIUpdatePending(TRefresh::QueuedQuestions));
  // Draining runs the deferred update on this thread, which is what finally shows the boxes.
  DrainMainThreadQueue([](const TLFFIFOMsg& m) {
    if (m.Msg == MainThreadMsg::GUIUpdate) RunDeferredUpdate(m.Param1);
  });
  ASSERT_EQ(gShown, (std::vector<std::string>{"Error|first|16", "Error|second|16"}));
  EXPECT_EQ(gShownOn[0], std::this_thread::get_id());
  // On the GUI thread the box is shown at once.
  PostHintMessageBox("Note|now", MB_OK);
  EXPECT_EQ(gShown.back(), "Note|now|0");
  // Freeing the queue is what makes the next post headless.
  FreeMainThreadQueue();
  // Without a queue (headless) a worker's box is shown on the worker.
  std::thread headless([] { PostHintMessageBox("Error|headless", MB_ICONHAND); });
  headless.join();
  EXPECT_EQ(gShown.back(), "Error|headless|16");
  SetMessageBoxPresenter(previous);
}

}  // namespace
}  // namespace kw
