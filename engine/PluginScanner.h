// Where installed plugins are looked for, and the lookup of a plugin a project or preset names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kw {

// The VST 2 folders in search order, each with a trailing "/": VST_PATH's folders, the user's
// ~/.vst and ~/.lxvst, the system's vst and lxvst folders, the program's "Plugins/VST/" and the
// "Plugin search paths" setting. Relative folders are left out.
std::vector<std::string> VSTPluginFolders();

// The installed file a stored plugin name stands for: only its file title counts ("C:\VST\Gain.dll"
// seeks Gain.so). Kind -1 goes by the name's extension (".vst3" the VST 3 places, else the VST 2
// folders), 0 and 4 the VST 2 folders, 2 and 3 the native plugin folders. A file counts only
// when it lies inside the folder once made canonical; empty when none does.
std::string LocatePluginFile(const std::string& name, int32_t kind);

}  // namespace kw
