// The plugin holder: the base of every channel and effect slot.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

class TDSPPlugin {
 public:
  virtual ~TDSPPlugin() = default;

  // With user 1 the user's name when one is set, else the default name.
  std::string GetName(int user) const {
    return user == 1 && !UserName.empty() ? UserName : DefaultName;
  }

  std::string UserName;     // the name the user gave
  std::string DefaultName;  // the plugin's or sample's own name
};

}  // namespace kw
