// Track delays and plugin delay compensation: every mixer track may delay its signal by up
// to a second (before or after its gain), set by hand or computed for all tracks from the
// plugins' latencies along the routing graph, so that parallel paths arrive aligned. The
// master's latency follows, and with it the offset the song-position display runs behind.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

// The upstream latency of the master, in ms.
extern double MasterLatencyMs;
// Samples the heard position runs behind the rendered one (the song-position display).
extern int32_t PlaybackTrackingOffset;
// The Settings' playback tracking offset, a fraction of the output's latency.
extern float PlaybackTrackingFraction;

// The automatic compensation. ask: the user's command (the explanation box, its answers, the
// boxes about no latency and mixed generator latencies); force: compute even while automatic
// compensation is off. Answers whether delays were computed.
bool SetupDelayCompensation(bool ask, bool force);
// A track's delay in ms (0..1000; not a number counts as 0), applied and shown.
void SetTrackDelay(int32_t track, double ms);
// The track's delay before (false) or after (true) its gain, its delay kept.
void SetTrackDelayPost(int32_t track, bool post);
// The master latency from the routing graph, then the playback tracking offset.
void UpdateMasterLatency();
// The offset from the master latency, the output's latency and the tracking setting; the
// plugins are told that the timing changed.
void UpdatePlaybackTrackingOffset();
// The delays applied, the mixer's controls shown again, the master latency.
void ApplyDelayUpdate();

// The delay menu's units: milliseconds, samples and beats.
enum TDelayUnit : int32_t { duMs = 0, duSamples = 1, duBeats = 2 };
// The title of the unit's dialog ("Delay (ms)" ...).
std::string DelayDialogTitle(int32_t unit);
// The track's delay as the unit's dialog shows it.
std::string DelayToText(int32_t track, int32_t unit);
// The dialog's text back to ms (a text that is no number gives 0).
double DelayTextToMs(const std::string& text, int32_t unit);
// The delay label's caption ("(none)" without a delay) and hint.
std::string DelayLabelCaption(int32_t track);
std::string DelayLabelHint();
// A number with at most the given decimals, without trailing zeros.
std::string FormatMaxDecimals(double value, int32_t decimals);
// "Set from" a source track: the menu track's delay made up to the source's latency. False
// (with a warning, nothing changed) when the menu track already has more latency.
bool SetDelayFromTrack(int32_t track, int32_t source);

}  // namespace kw
