// The project's bones: every channel, effect and mixer track as a state file, every pattern's
// scores and automation as score files, written into one folder the browser can show.
#pragma once

#include <string>

namespace kw {

// Writes them under folder ("Channels" by filter group, "Effects", "Mixer", "Scores",
// "Automation") and a ".nfo" beside the folder whose tip shows the date and title. File names
// are the readable names made valid and unique. False, with nothing written, when the folder
// cannot be created; sub-folders that cannot be made are skipped.
bool SaveProjectBones(const std::string& folder, const std::string& date, const std::string& title);

}  // namespace kw
