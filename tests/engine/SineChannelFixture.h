// A channel holding the sine test plugin, with the test's window hooks installed.
#pragma once

#include "engine/PluginHolderFixture.h"
#include "engine/PluginHostHooks.h"
#include "engine/PublicChannel.h"

namespace kw::test {

template <class THooks>
class SineChannelFixture : public PluginHolderFixture {
 protected:
  void SetUp() override {
    PluginHolderFixture::SetUp();
    Install("Sine.so", "Generators", "Sine");
    Channel = AddChannel(-1, 0);
    ASSERT_EQ(Channel->LoadPlugin(ID("Sine", pidNativeGenerator)), 0);
    Previous = SetPluginHostHooks(&Hooks);
  }
  void TearDown() override {
    SetPluginHostHooks(Previous);
    PluginHolderFixture::TearDown();
  }
  TPublicChannel* Channel = nullptr;
  THooks Hooks;
  TPluginHostHooks* Previous = nullptr;
};

}  // namespace kw::test
