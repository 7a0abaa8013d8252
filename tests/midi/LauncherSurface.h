// What the clip-launcher surface tests share: the surface fixture with a capture of what an
// action sends and controller links made the way the link dialog makes them.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/HostGlobals.h"
#include "midi/RemoteControlServices.h"
#include "midi/SurfaceFixture.h"
#include "song/ModelHooks.h"
#include "song/PLTrackInfo.h"
#include "support/TempDir.h"

namespace kw::test {

class LauncherSurface : public SurfaceFixture {
 protected:
  // A program folder whose surface folder holds pages 1..count, each a note cell in its
  // first cell; the program's folder returns at tear-down. The song starts without live
  // clips or links, with the hooks given.
  void PrepareSong(TModelHooks& hooks, const std::string& surfaceFolder, int32_t pageCount) {
    const auto pages = std::filesystem::path(Dir.Path()) / "program/System/Hardware specific" / surfaceFolder;
    std::filesystem::create_directories(pages);
    for (int32_t n = 1; n <= pageCount; ++n)
      std::ofstream(pages / ("Page" + std::to_string(n) + ".scr")) << "0,0,60,100,1,5\n";
    PreviousFolder = ProgramFolders.Program;
    ProgramFolders.Program = Dir.Path() + "/program/";
    ResetAllPlaylistTracks();
    ResetRemoteLinks(1, false);
    SetModelHooks(&hooks);
  }
  void TearDown() override {
    SurfaceFixture::TearDown();
    ResetRemoteLinks(1, false);
    SetModelHooks(nullptr);
    ResetAllPlaylistTracks();
    ProgramFolders.Program = PreviousFolder;
  }
  // What the surface sends while the action runs.
  std::vector<TBytes> During(const std::function<void()>& action) {
    Take();
    action();
    return Take();
  }
  // A controller link of the key to the target.
  static void Link(int32_t key, int32_t target) { AddControllerLink(key, target); }
  TTempDir Dir;
  std::string PreviousFolder;
};

}  // namespace kw::test
