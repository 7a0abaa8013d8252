// Values as the texts the dispatch hands to the hint bar and the controls.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

// round(value x 100 / total) and "%".
std::string FormatPercent(double value, double total);
// "+5 cents", "0 cent", "-1 cents": a sign ahead of a positive number, "s" unless zero.
std::string FormatCents(int32_t cents);
// The tempo with three decimals and " BPM".
std::string FormatBPM(double bpm);
// "Centered", or the distance from the centre of 0..range in percent and "% left"/"% right".
std::string FormatPanning(double value, double range);
// A length in 1/48 of a step as steps ":" ticks (two digits), "-" ahead when negative.
std::string FormatTimeMS(int32_t value);
// A volume of 0..total: its percentage.
std::string VolumeText(double value, double total);
// The text without its leading hint-bar codes: "^." takes the next character along, "^^",
// "^?", "^_" and "^`" everything up to and including the next "^", any other "^" one
// character; a lone "^" at the end stays.
std::string StripHintCodes(const std::string& text);

}  // namespace kw
