/*
 * Checks the ownership tree of components, the notices sent when one joins or leaves it, the
 * loading phase and the comparison of event values. A probe component appends a line to one shared
 * log from its callbacks, and the tests compare the whole log, so order counts as much as content.
 * The log outlives a single test, which is why tests clear it before the part they measure.
 */
#include "gui/vcl/Component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kw {
namespace {

std::vector<std::string> gEvents;

class TProbe : public TComponent {
 public:
  TProbe(TComponent* owner, std::string name) : TComponent(owner) { SetName(std::move(name)); }
  ~TProbe() override { gEvents.push_back("free " + Name()); }
  TComponent* Watched = nullptr;
  void Tick(TObject*) { gEvents.push_back("tick " + Name()); }

 protected:
  void Notification(TComponent* c, TOperation op) override {
    TComponent::Notification(c, op);
    gEvents.push_back(Name() + (op == TOperation::opInsert ? " got " : " lost ") + c->Name());
    // Drops the pointer while the component is being destroyed, so it never dangles.
    if (op == TOperation::opRemove && c == Watched) Watched = nullptr;
  }
  void Loaded() override { gEvents.push_back("loaded " + Name()); }
};

TEST(Component, AnOwnerFreesWhatItOwnsAndWatchersAreTold) {
  gEvents.clear();
  auto* form = new TProbe(nullptr, "form");
  auto* timer = new TProbe(form, "timer");
  new TProbe(form, "button");
  TProbe watcher(nullptr, "watcher");
  watcher.Watched = timer;
  timer->FreeNotification(&watcher);
  EXPECT_EQ(form->ComponentCount(), 2);
  EXPECT_EQ(form->FindComponent("timer"), timer);
  EXPECT_EQ(timer->Owner(), form);
  gEvents.clear();
  delete timer;
  EXPECT_EQ(watcher.Watched, nullptr);
  EXPECT_EQ(form->ComponentCount(), 1);
  delete form;
  // By the time the form's base part frees the button, its probe part is gone, so no "form lost
  // button" appears.
  EXPECT_EQ(gEvents, (std::vector<std::string>{"free timer", "watcher lost timer", "form lost timer", "free form",
                                               "free button"}));
}

TEST(Component, LoadingEndsWithLoadedChildrenFirst) {
  gEvents.clear();
  TProbe form(nullptr, "form");
  // Inserted only once it has its name; an owner passed to the constructor is handled before
  // SetName runs.
  form.InsertComponent(new TProbe(nullptr, "knob"));
  form.BeginLoading();
  EXPECT_TRUE(form.IsLoading());
  EXPECT_TRUE(form.Components(0)->IsLoading());
  form.EndLoading();
  EXPECT_FALSE(form.IsLoading());
  EXPECT_EQ(gEvents, (std::vector<std::string>{"form got knob", "loaded knob", "loaded form"}));
}

TEST(Component, EventsCompareByRoutineAndObject) {
  TProbe a(nullptr, "a"), b(nullptr, "b");
  const TNotifyEvent ea = MakeNotify<&TProbe::Tick>(&a), eb = MakeNotify<&TProbe::Tick>(&b);
  EXPECT_TRUE(ea == MakeNotify<&TProbe::Tick>(&a));
  EXPECT_FALSE(ea == eb);
  gEvents.clear();
  eb(nullptr);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"tick b"}));
  EXPECT_FALSE(bool(TNotifyEvent{}));
}

}  // namespace
}  // namespace kw
