// The plugin scanner program. With "-probe" and a file it opens that one VST 2 plugin and
// writes what it learned to standard output, so a plugin that crashes, hangs or ends the
// process while it opens costs the scanning program nothing.
#include <cstdio>
#include <cstring>
#include <string>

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
    PrintEntry(vst.Name, vst.VendorName, category, vst.Effect->numInputs, vst.Effect->numOutputs, vst.Effect->uniqueID,
               vst.IsSynth);
  }
  // The answer counts only when the plugin let the program get this far.
  std::printf("end\n");
  std::fflush(stdout);
  return 0;
}

}  // namespace
}  // namespace kw

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "-probe") == 0) return kw::Probe(argv[2]);
  // Scanning whole folders ("-deepscan") belongs to the program's own scanner, which this
  // tool does not hold; it says so rather than pretending to have scanned.
  std::fprintf(stderr, "PluginScanner: only -probe <file> is available\n");
  return 2;
}
