// The channel rack's commands on the selected channels, without a window: the step rows on
// the internal clipboard, delete, clone, move, group, colours, zip, cut itself, fill and
// the sampler's stretch lengths. The menus of the main window call these.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

class TPublicChannel;
class TDSPPlugin;

// The clipboard's content kind for channel step rows.
constexpr int32_t kClipChannelSteps = 1;
// A clipboard row is one step line; its byte 64 marks a row without one.
constexpr int kRowMarkerByte = 64;
constexpr uint8_t kRowNoLine = 254;  // the channel had no step line: pasting frees its line
constexpr uint8_t kRowSkip = 255;    // the channel took no part: pasting leaves it alone

// The step lines and notes of the current pattern, from the first selected channel (every
// channel with wholeRack) to the end of the list, onto the internal clipboard; a cut takes
// them out of the pattern as one undo step.
void CopyChannelSteps(bool cut, bool wholeRack);
// The clipboard's rows onto the channels from the first selected one (or the first channel);
// rows and notes past the last channel are dropped. Nothing unless the clipboard holds rows.
void PasteChannelSteps(bool wholeRack);

// Deletes every selected channel (there is no undo for it) and gives an empty list one new
// channel; false when nothing was selected.
bool DeleteSelectedChannels();
// The target takes the source's group and its whole state, read back from the project form.
void CopyChannelState(TPublicChannel* source, TPublicChannel* target);
// Every selected channel gets a clone right after it, named after it with " #2" (or the
// next free number), its window moved right and down by windowOffset pixels; the clones
// are then the selection.
void CloneSelectedChannels(int32_t windowOffset);
// Moves the selected channels one place up (-1) or down (+1); a selected run at the end
// they move towards stays.
void MoveSelectedChannels(int32_t direction);
// Puts the selected channels into the group of that name (letter case ignored; an empty
// name is "Unsorted"; a missing group is added) and shows that group. Returns its index.
int32_t GroupSelectedChannels(const std::string& name);
// Shows a filter group in the rack (-1 all channels).
void ShowChannelFilterGroup(int32_t group);
// The colours a gradient starts from: the first and last selected channel's; with fewer than
// two selected, every shown channel is selected first.
void GradientStartColors(uint32_t& first, uint32_t& last);
// The selected channels take colours from first to last, evenly spread.
void GradientSelectedChannels(uint32_t first, uint32_t last);
// Every selected channel takes a random muted colour of its own.
void RandomColorSelectedChannels();
// Every selected channel's button is zipped to a strip (which deselects it).
void ZipSelectedChannels();
// The channel's rack button zipped to a strip (deselected) or back to full size; false when it
// already was.
bool SetChannelButtonCompact(TPublicChannel* channel, bool on);
// After the current pattern changed: a shown filter group follows the group the pattern's
// channels (those with notes or steps in it) share, "All" when they differ; with autoZip the
// empty channels are zipped and the others opened, every one opened when all are empty.
// Nothing while a project loads or when neither applies.
void FollowCurrentPatternInRack(bool autoZip);
// The channel is cut by its own group, or no longer; one undo step.
void ToggleCutItself(TPublicChannel* channel);
bool IsCutByItself(const TPublicChannel* channel);
// Step i of the current pattern is on exactly when i is a multiple of every; one undo step.
void FillChannelSteps(TPublicChannel* channel, int32_t every);
// The children of a layer play one key each, from the layer's root key up (119 at most).
void SplitLayerChildren(TPublicChannel* layer);
// The length a stretch-length menu tag stands for, in ticks: tags below 100 count beats,
// from 100 on bars (tag - 100).
int32_t StretchTagTicks(int32_t tag);
// The stretch wheel counts 1/48 step.
int32_t StretchWheelValue(int32_t ticks);

// The plugin holder whose window was activated last (a channel or an effect); null when
// none. Plugin windows set it on activation and clear it on deactivation.
extern TDSPPlugin* ActivePluginHolder;
// The channel of the active holder, null when it is an effect or there is none.
TPublicChannel* ActiveHolderChannel();

}  // namespace kw
