// A pattern's notes or automation saved on their own: the score file (one channel's notes)
// and the automation state file (one controller's events), both in the project format.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

class TRecChannel;

// A note container's notes of the IDs id .. id + 31, deselected, as a score file; a controller
// container's events of exactly id as an automation state file, its values scaled from the
// ID's raw range to 0..1. Either is moved to start at tick 0. True when the file was written.
bool SaveContainerAsStateFile(const std::string& fileName, TRecChannel* container, int32_t id);

}  // namespace kw
