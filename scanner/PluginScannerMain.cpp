// The plugin scanner program. With "-probe" and a file it opens that one VST 2 plugin and
// writes what it learned to standard output, so a plugin that crashes, hangs or ends the
// process while it opens costs the scanning program nothing. With "-kwpath" <program folder>
// "-deepscan" [-vstpath <folder>] it deep-scans every plugin folder (each VST 2 plugin probed
// in a process of its own) and writes the plugin database under the program folder.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/HostGlobals.h"
#include "core/QmLibrary.h"
#include "engine/PluginScanner.h"
#include "engine/vst/VSTPlugin.h"

namespace kw {
namespace {

// A value on one line: control characters (a line break among them) become spaces.
std::string OneLine(const std::string& text) {
  std::string out = text.substr(0, 512);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return out;
}

void PrintEntry(const std::string& name, const std::string& vendor, const std::string& category, int32_t inputs,
                int32_t outputs, int32_t id, bool synth) {
  std::printf("entry\nname=%s\nvendor=%s\ncategory=%s\ninputs=%d\noutputs=%d\nid=%d\nsynth=%d\n", OneLine(name).c_str(),
              OneLine(vendor).c_str(), OneLine(category).c_str(), inputs, outputs, id, synth ? 1 : 0);
}

int Probe(const std::string& file) {
  TPluginLoadInfo info;
  SetLoadInfoTexts(info, "", file);
  TPluginTiming timing;
  TVSTPlugin vst(nullptr, 0, timing, info);
  if (!vst.Effect) return 1;
  const std::string category = vst.GetCategoryText();
  if (vst.IsShell) {
    for (int i = 0; i < vst.ShellPlugins.Count(); ++i) {
      const TShellPluginInfo* s = vst.ShellPlugins.GetItems(i);
      if (s) PrintEntry(s->Name, vst.VendorName, category, s->Inputs, s->Outputs, s->ShellID, vst.IsSynth);
    }
  } else {
    // Only a shell's sub-plugins are named by their ID; a plain plugin's entry carries none.
    PrintEntry(vst.Name, vst.VendorName, category, vst.Effect->numInputs, vst.Effect->numOutputs, 0, vst.IsSynth);
  }
  // The answer counts only when the plugin let the program get this far.
  std::printf("end\n");
  std::fflush(stdout);
  return 0;
}

// The deep scan of a program folder; the database files are its result.
int DeepScan(const std::string& programFolder, const std::string& vstFolder) {
  if (!DirExists(programFolder)) {
    std::fprintf(stderr, "PluginScanner: the program folder does not exist\n");
    return 2;
  }
  std::string folder = programFolder;
  IncludeBackslash(folder);
  ProgramFolders.Program = folder;
  if (!vstFolder.empty()) ExtraVSTFolder = vstFolder;
  InitPluginScanner(folder, false);
  PluginScanner->StartScan(kScanInProcess | kScanDeep | kScanStore | kScanNoScanned);
  FreePluginScanner();
  return 0;
}

}  // namespace
}  // namespace kw

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "-probe") == 0) return kw::Probe(argv[2]);
  std::string programFolder, vstFolder;
  bool deep = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-kwpath") == 0 && i + 1 < argc) programFolder = argv[++i];
    else if (std::strcmp(argv[i], "-vstpath") == 0 && i + 1 < argc) vstFolder = argv[++i];
    else if (std::strcmp(argv[i], "-deepscan") == 0) deep = true;
  }
  if (deep && !programFolder.empty()) {
    try {
      return kw::DeepScan(programFolder, vstFolder);
    } catch (...) {
      std::fprintf(stderr, "PluginScanner: the scan ended with an error\n");
      return 1;
    }
  }
  std::fprintf(stderr, "PluginScanner: -probe <file>, or -kwpath <program folder> -deepscan [-vstpath <folder>]\n");
  return 2;
}
