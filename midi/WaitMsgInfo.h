// The hint bar's busy animation on its own, for callers that need nothing else of the live
// notes: the record and its two steps (LiveNotes.cpp holds them).
#pragma once

#include <cstdint>
#include <string>

namespace kw {

// The hint bar's busy animation: 21 frames ("a".."u") stepping every interval ms.
struct TWaitMsgInfo {
  uint32_t StartTime = 0;  // ms
  int32_t Frame = 0;       // 0..20
  int32_t Interval = 0;    // ms
  int32_t Count = 0;       // calls of StepWaitMsg
  std::string Text;
};
void BeginWaitMsg(TWaitMsgInfo& info, const std::string& text, bool show, int32_t interval);
void StepWaitMsg(TWaitMsgInfo& info);

}  // namespace kw
