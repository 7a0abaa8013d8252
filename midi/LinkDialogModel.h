// What both link dialogs hold and compute without their windows: the MIDI controller panel's
// values, the mapping formula with its message, selection and curve colours, the curve's
// points and hover text, the smoothing speed's hint, the formula's display text and the
// items of the controller and formula menus. The windows bind their controls to the fields
// and call the operations; tests drive the same operations with no window.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "midi/FormulaEval.h"

namespace kw {

struct TLinkColor {
  uint8_t R = 0, G = 0, B = 0;
  bool operator==(const TLinkColor&) const = default;
};

// The curve without a formula, with a compiled one, after an error; the error colour of the
// message and selection; the text selection of a good formula.
constexpr TLinkColor kCurveDefaultColor{195, 191, 185};
constexpr TLinkColor kCurveFormulaColor{159, 217, 242};
constexpr TLinkColor kLinkErrorColor{255, 56, 32};
constexpr TLinkColor kFormulaSelectColor{0, 128, 255};

constexpr int32_t kDefaultSmoothSpeed = 469;

// A menu item: its caption and value; a caption beginning with "-" is a header.
struct TLinkMenuItem {
  std::string Caption;
  int32_t Value = -1;
};
struct TFormulaMenuItem {
  std::string Caption;
  std::string Formula;  // empty for a header
};

class TLinkDialogModel {
 public:
  TLinkDialogModel() = default;
  virtual ~TLinkDialogModel();
  TLinkDialogModel(const TLinkDialogModel&) = delete;
  TLinkDialogModel& operator=(const TLinkDialogModel&) = delete;

  // Compiles FormulaText into the dialog's own formula and sets message, position and colours.
  void CompileDialogFormula();
  // The formula menu's item i sets its formula and compiles it.
  void FormulaMenuClick(int32_t index);
  // The controller menu's item sets the controller number.
  void CtrlMenuClick(int32_t index);
  // The speed wheel moved: smoothing follows (off at 0) and the hint bar tells the time.
  void SetSmoothSpeed(int32_t speed);
  // The text the hint bar shows for the speed.
  std::string SpeedHint() const;
  // The curve's points for a plot so many pixels wide: x 0..1, y the formula held to 0..1.
  std::vector<std::pair<double, double>> CurvePoints(int32_t plotWidth) const;
  // The hover text at x (held to 0..1); the output is not held.
  std::string CurveHoverText(double x) const;
  // The MIDI panel to its start: port -1, channel 1, no controller.
  virtual void ResetMIDIPanel();
  // The MIDI panel, formula "Input" (compiled) and smoothing off at the default speed.
  void ResetSharedPanels();
  // The panels' collapsed states and the check boxes the user's settings keep, read from
  // (a missing value leaves the control as it is) or written to "General\" + the form's name.
  void LoadControlStates();
  void SaveControlStates();

  // The formula edit's text with operators and blanks set off in the highlight colour.
  static std::string FormulaDisplayText(const std::string& text);
  // The text in the highlight colour.
  static std::string Highlighted(const std::string& text);
  static std::vector<TLinkMenuItem> CtrlMenuItems();
  static const std::vector<TFormulaMenuItem>& FormulaMenuItems();

  // ---- The controls' values
  int32_t Port = -1;        // -1..255
  int32_t Channel = 1;      // 1..16
  int32_t Controller = -1;  // -1 none, 0..999
  bool AutoDetect = false;
  bool MIDIPanelCollapsed = false, FormulaPanelCollapsed = false, SmoothingPanelCollapsed = false;
  std::string FormulaText = "Input";
  bool Smoothing = false;
  int32_t SmoothSpeed = kDefaultSmoothSpeed;
  // The formula panel as the last compile left it.
  std::string FormulaMessage;
  int32_t FormulaPosition = -2;  // -2 no formula, -1 compiled, 0.. where the error starts
  bool MessageIsError = false;   // the message shows in the error colour (else the labels')
  TLinkColor SelectionColor = kFormulaSelectColor;
  TLinkColor GraphColor = kCurveDefaultColor;
  int32_t GraphRedraws = 0;

  // ---- The event list
  std::vector<int32_t> EventIDs;
  std::vector<std::string> EventItems;
  int32_t EventIndex = 0;
  bool EventSelectVisible = false;  // with the Skip button
  bool Closed = false;
  bool ModalOK = false;

 protected:
  // The IDs whose names are known (an unknown one only when it is the only one), with
  // their names.
  static void KeepNamedEvents(const std::vector<int32_t>& ids, std::vector<int32_t>& kept,
                              std::vector<std::string>& names);
  // The hint bar's "Multilink..." with the position of the entry now shown.
  void ShowMultilinkHint() const;
  // The form's name and the controls whose states are kept, by their names.
  virtual std::string FormName() const = 0;
  virtual std::vector<std::pair<const char*, bool*>> StoredControls();

  TFormulaEval* Formula = nullptr;  // the dialog's own, for the curve
  int32_t LastDetectedKey = -1;
};

}  // namespace kw
