// Windows and controls remember themselves in the settings store: a window's placement (normal
// rectangle, state, visibility, parent or dock site) and the values of selectors, scroll bars and
// collapsible panels, plus plain lists of numbers, texts, switches and file paths.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/QuickRegIniFile.h"

namespace kw {

class TControl;

// SaveFormPlacement flags.
constexpr uint32_t sfpPosition = 0x1, sfpSize = 0x2, sfpWidth = 0x4, sfpHeight = 0x8, sfpVisible = 0x10,
                   sfpDockSite = 0x40, sfpParent = 0x80;

// The section of a window's placement: prefix + "\" + its component name.
std::string PlacementSection(const TControl* control, const std::string& prefix);

void SaveFormPlacement(TControl* form, TQuickRegIniFile* store, const std::string& prefix, uint32_t flags);
void LoadFormPlacement(TControl* control, TQuickRegIniFile* store, const std::string& prefix);

// Control values under each control's Name: selectors, scroll bars and collapsible panels.
// Controls of other classes are skipped both ways. highest is the last index taken.
void LoadControlValues(const std::vector<TControl*>& controls, int32_t highest, TQuickRegIniFile* store,
                       const std::string& section);
void SaveControlValues(const std::vector<TControl*>& controls, int32_t highest, TQuickRegIniFile* store,
                       const std::string& section);
void LoadOrSaveControl(const std::vector<TControl*>& controls, int32_t highest, TQuickRegIniFile* store, bool save,
                       const std::string& section);
void ResetControlsToDefault(const std::vector<TControl*>& controls, int32_t highest);

// Loading takes the stored path only when that file exists; otherwise path stays.
void LoadOrSaveFilePath(const std::string& name, std::string& path, TQuickRegIniFile* store, bool save,
                        const std::string& section);
// One value per name, in order; loading reads each variable with its current value as default.
void LoadOrSaveIntegers(const std::vector<std::string>& names, const std::vector<int32_t*>& vars, bool save,
                        const std::string& section, TQuickRegIniFile* store);
void LoadOrSaveStrings(const std::vector<std::string>& names, const std::vector<std::string*>& vars, bool save,
                       const std::string& section, TQuickRegIniFile* store);
void LoadOrSaveBooleans(const std::vector<std::string>& names, const std::vector<bool*>& vars, bool save,
                        const std::string& section, TQuickRegIniFile* store);

}  // namespace kw
