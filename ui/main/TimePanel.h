// The time panel's song position display: the big, middle and small units (bar, step or beat,
// tick; or minutes, seconds, centiseconds) with their mode caption; during the precount it
// counts down "REC IN n". A left press switches between bars and minutes.
#pragma once

#include <cstdint>
#include <string>

#include "gui/controls/QuickLabel.h"

namespace kw {

class TTarlomixMainForm;

struct TTimeTexts {
  std::string Big, Middle, Small;
  std::string Caption;  // "B:S:T", "B:B:T" or "M:S:CS"
  bool Precount = false;  // Big holds "REC IN n", the others are empty
};

// The texts of the three numbers as shown: a negative big unit reads "-" and (-value - 1);
// the middle and small units padded with "0" to their digit counts (2 each in minutes mode).
TTimeTexts TimeDisplayTexts(const int32_t numbers[3], bool minutes, bool middleIsBeat, int32_t middleDigits,
                            int32_t smallDigits);
// The digits of the largest middle and small values the song's time signature gives.
void TimeDisplayDigits(bool middleIsBeat, int32_t& middleDigits, int32_t& smallDigits);

class TQuickPopupMenu;
class TMenuItem;

class TTimeLabel : public TQuickLabel {
 public:
  explicit TTimeLabel(TComponent* owner);
  // What the label shows now.
  TTimeTexts Texts() const;
  // Its menu: "-Mode" with bars or minutes, "-Middle unit" with "Step" or "Beat"; a choice
  // takes both settings from the checked items.
  TQuickPopupMenu* TimeMenu = nullptr;
  TMenuItem *BarsItem = nullptr, *MinutesItem = nullptr, *StepItem = nullptr, *BeatItem = nullptr;
  void TimeMenuPopup(TObject* sender);
  void TimeMenuClick(TObject* sender);

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
};

// The display on the time panel, after the song position slider.
void MakeTimeLabel(TTarlomixMainForm& form);
// The main window's display; null without one.
TTimeLabel* FindTimeLabel();
// The song-time refresh: the display shows the song's time again.
void RefreshTimeLabel();

}  // namespace kw
