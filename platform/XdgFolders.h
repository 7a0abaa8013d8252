// The user's folders as the freedesktop base-directory and user-directory rules name them.
#pragma once

#include <string>
#include <vector>

namespace kw {

// $HOME; empty when unset.
std::string HomeFolder();
// $XDG_DATA_HOME, else $HOME/.local/share (no trailing "/"); empty without either.
std::string XdgDataHome();
// $XDG_CONFIG_HOME, else $HOME/.config.
std::string XdgConfigHome();
// $XDG_DATA_DIRS, else /usr/local/share and /usr/share.
std::vector<std::string> XdgDataDirs();
// A user folder by its key ("DESKTOP", "DOCUMENTS", "MUSIC", "PICTURES", "VIDEOS",
// "TEMPLATES", "DOWNLOAD", "PUBLICSHARE") from $XDG_CONFIG_HOME/user-dirs.dirs, else the
// usual default below $HOME ("Desktop", "Documents", ...).
std::string XdgUserDir(const std::string& key);

}  // namespace kw
