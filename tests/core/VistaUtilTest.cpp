/*
 * Checks wrappers over system functions that are reached through global function pointers, where
 * null means the system lacks the function. The first test looks at the pointers as they were
 * bound and at the fallback answers. The later tests put fakes into the same pointers, record what
 * the wrappers pass on, and put the pointers back at the end, because the pointers are shared by
 * the whole process.
 */
#include "core/VistaUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/WinPaint.h"

namespace kw {
namespace {

TEST(VistaUtil, FunctionsThisSystemLacksAnswerWithTheirFallbacks) {
  EXPECT_TRUE(HasDwmCompositionQuery()) << "the window layer answers the composition query";
  EXPECT_EQ(IsDwmCompositionEnabled(), WinBackendComposited());
  EXPECT_FALSE(EnableBlurBehind(nullptr, true));
  EXPECT_EQ(EnableDwmMMCSS(true), E_NOTIMPL);
  EXPECT_EQ(GetDwmCompositionTiming(nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(GetDpiForMonitor, nullptr);
  EXPECT_EQ(GetPhysicalCursorPos, nullptr);
  EXPECT_EQ(InitializeSRWLock, nullptr);
  EXPECT_EQ(PowerSetActiveScheme, nullptr);
  SetHighPerformancePower(true);  // nothing to switch: no effect, no failure
  SetHighPerformancePower(false);
  EXPECT_NE(AvSetMmThreadCharacteristicsA, nullptr);
  EXPECT_NE(AvRevertMmThreadCharacteristics, nullptr);
}

// Stand-ins for the composition functions, to check what the wrappers pass on.
bool gCompositionOn = false;
// Holds copies of the structures, because the pointer a wrapper passes need not stay valid after
// the call.
std::vector<TDwmBlurBehind> gBlurCalls;
HRESULT FakeIsComposition(int32_t* on) {
  *on = gCompositionOn;
  return S_OK;
}
HRESULT FakeBlur(void*, const TDwmBlurBehind* bb) {
  gBlurCalls.push_back(*bb);
  return S_OK;
}

TEST(VistaUtil, BlurBehindCallsTheSystemOnlyWhileCompositionIsOn) {
  auto* const bound = DwmIsCompositionEnabled;
  DwmIsCompositionEnabled = FakeIsComposition;
  DwmEnableBlurBehindWindow = FakeBlur;
  gBlurCalls.clear();
  gCompositionOn = false;
  // With composition off the wrapper returns false before it reaches the blur function, which the
  // empty list confirms.
  EXPECT_FALSE(SetBlurBehind(nullptr, true, true, reinterpret_cast<void*>(5)));
  EXPECT_TRUE(gBlurCalls.empty());
  gCompositionOn = true;
  EXPECT_TRUE(SetBlurBehind(nullptr, true, true, reinterpret_cast<void*>(5)));
  EXPECT_TRUE(EnableBlurBehind(nullptr, false));
  EXPECT_TRUE(SetBlurBehind(nullptr, true, false, reinterpret_cast<void*>(1)));
  ASSERT_EQ(gBlurCalls.size(), 3u);
  // The region handle 5 adds DWM_BB_BLURREGION. EnableBlurBehind passes no region, so its call
  // lacks that flag.
  EXPECT_EQ(gBlurCalls[0].Flags, DWM_BB_ENABLE | DWM_BB_TRANSITIONONMAXIMIZED | DWM_BB_BLURREGION);
  // True is passed as -1, all bits set, and not as 1.
  EXPECT_EQ(gBlurCalls[0].Enable, -1);
  EXPECT_EQ(gBlurCalls[0].TransitionOnMaximized, -1);
  EXPECT_EQ(gBlurCalls[1].Flags, DWM_BB_ENABLE | DWM_BB_TRANSITIONONMAXIMIZED);
  EXPECT_EQ(gBlurCalls[1].Enable, 0);
  EXPECT_EQ(gBlurCalls[2].Flags, DWM_BB_ENABLE | DWM_BB_TRANSITIONONMAXIMIZED);  // region 1: none
  DwmIsCompositionEnabled = bound;
  DwmEnableBlurBehindWindow = nullptr;
}

// A stand-in power service with one active scheme.
TSysGuid gActive{};
int gSets = 0;
// Each call hands out a new malloc block with a copy of gActive, so a scheme the wrapper has
// fetched does not change when gActive is set later.
uint32_t FakeGetScheme(void*, TSysGuid** out) {
  *out = static_cast<TSysGuid*>(std::malloc(sizeof(TSysGuid)));
  **out = gActive;
  return 0;
}
uint32_t FakeSetScheme(void*, const TSysGuid* g) {
  gActive = *g;
  ++gSets;
  return 0;
}

TEST(VistaUtil, HighPerformancePowerRestoresTheSchemeActiveBeforeTheFirstSwitch) {
  PowerGetActiveScheme = FakeGetScheme;
  PowerSetActiveScheme = FakeSetScheme;
  const TSysGuid balanced = {0x381B4222, 0xF694, 0x41F0, {0x96, 0x85, 0xFF, 0x5B, 0xB2, 0x60, 0xDF, 0x2E}};
  gActive = balanced;
  gSets = 0;
  SetHighPerformancePower(false);  // off without on changes nothing
  EXPECT_EQ(gSets, 0);
  SetHighPerformancePower(true);
  // The first field is enough to tell the new scheme from balanced, which starts with 0x381B4222.
  EXPECT_EQ(gActive.D1, 0x8C5E7FDAu);
  // A second switch on must not save the high-performance scheme as the one to restore. If it did,
  // the next switch off would leave it active.
  SetHighPerformancePower(true);
  SetHighPerformancePower(false);
  EXPECT_EQ(std::memcmp(&gActive, &balanced, sizeof(TSysGuid)), 0);
  // Two switches on and one off make three sets. The next switch off finds nothing left to restore
  // and adds none.
  EXPECT_EQ(gSets, 3);
  SetHighPerformancePower(false);
  EXPECT_EQ(gSets, 3);
  PowerGetActiveScheme = nullptr;
  PowerSetActiveScheme = nullptr;
}

}  // namespace
}  // namespace kw
