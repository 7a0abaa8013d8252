/*
 * Holds a constant table of numbered rows, some with a routine and some with null in its place,
 * and hands it out with its length.
 */
#include "ui/main/UiUnits.h"

#include <iterator>

#include "ui/sampleeditor/MEnvEditor.h"
#include "ui/sampleeditor/tools/MEArpToolForm.h"

namespace kw {

namespace {

const TUnitInitRow kUiRows[] = {
    {37, "MEArpTool", ResetArpPattern, nullptr},
    {38, "MEnvEditorFrame", CreateEditorCursors, nullptr},
    {39, "PLMEnv", nullptr, nullptr},
    {41, "ProjBrowser, SyncThread, PluginRacks", nullptr, nullptr},
    {43, "FXSettings", nullptr, nullptr},
    {46, "EventEdit", nullptr, nullptr},
    {52, "SetMidi", nullptr, nullptr},
};

}  // namespace

// The array supplies the count, so added rows are included.
TUnitRows UiUnitRows() { return {kUiRows, static_cast<int>(std::size(kUiRows))}; }

}  // namespace kw
