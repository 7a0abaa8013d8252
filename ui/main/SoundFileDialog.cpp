// The main window's sound-file dialog (with a preview of the file selected in it) and the
// loading of several files into consecutive channels; channels browsing for a sample and
// plugins asking for a file come here through the plugin host's hooks.
#include <filesystem>

#include "engine/ChanList.h"
#include "engine/EngineServices.h"
#include "engine/MixVoice.h"
#include "engine/PreviewChannel.h"
#include "engine/PublicChannel.h"
#include "gui/controls/FavOpenDialog.h"
#include "ui/editors/EventEditForm.h"
#include "ui/main/PluginWindowHooks.h"
#include "ui/main/SoundFileDialog.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {

namespace {

// Gives the text after the last '/', so "Kits/Kick.wav" gives "Kick.wav" and a path ending in '/'
// gives an empty name.
std::string FilePart(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string SoundFileFilter(bool withStateFiles) {
  static const char* const kEntries[][2] = {
      {"Microsoft wave file (*.wav)", "*.wav"},
      {"Apple AIFF audio file (*.aif;*.aiff;*.snd)", "*.aif;*.aiff;*.snd"},
      {"WavPack audio file (*.wv)", "*.wv"},
      {"MPEG 3 audio file (*.mp3)", "*.mp3"},
      {"Ogg Vorbis audio file (*.ogg)", "*.ogg"},
      {"ReCycle loop file (*.rx2;*.rex;*.rcy)", "*.rx2;*.rex;*.rcy"},
      {"FT2 instrument file (*.xi)", "*.xi"},
      {"Drum synthesizer patch (*.ds)", "*.ds"},
      {"Synthesizer patch (*.syn)", "*.syn"},
      {"Speech synthesis file (*.speech)", "*.speech"},
      {"Tarlomix state file (*.tst)", "*.tst"},
  };
  std::string filter, all;
  for (const auto& e : kEntries) {
    if (!withStateFiles && std::string(e[1]) == "*.tst") continue;
    filter += std::string(e[0]) + "|" + e[1] + "|";
    // Joins the patterns with semicolons, none before the first: "*.wav;*.aif;*.aiff;*.snd" and so
    // on.
    all += (all.empty() ? "" : ";") + std::string(e[1]);
  }
  // The joined entry comes last, as number 12 counting from one, or 11 without state files.
  // BrowseSoundFiles selects it by that number, so a new table entry means changing it there too.
  return filter + "Supported sound file (" + all + ")|" + all;
}

bool TTarlomixMainForm::BrowseSoundFiles(const std::string& initialFile) {
  // Made at the first browse and then reused, so an empty initialFile leaves the file name of the
  // last use in place.
  if (!OpenWAVDialog) {
    OpenWAVDialog = new TFavOpenDialog(this);
    OpenWAVDialog->SetName("OpenWAVDialog");
    OpenWAVDialog->Title = "Open sound file(s)";
    OpenWAVDialog->Options = ofAllowMultiSelect | ofFileMustExist | ofEnableSizing;
    OpenWAVDialog->OnSelectionChange = MakeNotify<&TTarlomixMainForm::OpenWAVDialogSelectionChange>(this);
  }
  TFavOpenDialog& d = *OpenWAVDialog;
  const bool noStates = NoStateFilesInDialog != 0;
  d.Filter = SoundFileFilter(!noStates);
  // "Supported sound file" in both filters.
  d.FilterIndex = 12 - (noStates ? 1 : 0);
  if (!initialFile.empty()) d.FileName = initialFile;
  // The dialog opens in the given file's folder.
  if (!d.FileName.empty()) d.InitialDir.clear();
  // Set before the dialog runs, so the file it opens with does not count as a new selection and is
  // not played.
  LastPreviewedName = FilePart(d.FileName);
  const bool ok = d.Execute();
  // Stops the preview however the dialog was closed.
  KillChannelVoices(&PreviewChannel());
  SoundFileNames.clear();
  // The single name stands in when the dialog gives no list; after a cancel the list stays empty.
  if (ok) SoundFileNames = d.Files.empty() ? std::vector<std::string>{d.FileName} : d.Files;
  return ok;
}

void TTarlomixMainForm::OpenWAVDialogSelectionChange(TObject*) {
  if (!OpenWAVDialog) return;
  const std::string name = FilePart(OpenWAVDialog->GetFileNameText());
  // A repeated notice for the same name does not start the sound again.
  if (name.empty() || name == LastPreviewedName) return;
  LastPreviewedName = name;
  const std::string path = OpenWAVDialog->GetFolderPath() + "/" + name;
  std::error_code ec;
  // Folders and names that are only partly typed are not played.
  if (std::filesystem::is_regular_file(path, ec)) PlayPreviewFile(path);
}

void TTarlomixMainForm::LoadFilesIntoChannels(const std::vector<std::string>& files, int32_t index, int32_t flags) {
  // Each file takes the next channel, and missing ones are added first. With 3 channels and index
  // 2, three files go to channel 2 and to new channels 3 and 4. The second argument of AddChannel
  // is 1 just for the channel that will take the file.
  for (const std::string& file : files) {
    bool room = true;
    while (room && index >= ChanList().Count()) room = AddChannel(-1, index == ChanList().Count() ? 1 : 0) != nullptr;
    // At the channel limit the files left over load nowhere.
    if (!room) break;
    // BrowseSample passes 4, which makes 7 with the bits added here, the same value it uses for a
    // single file.
    if (TPublicChannel* c = ChanList().GetChannel(index)) c->LoadFile(file, flags | 1 | 2);
    ++index;
  }
  // Done once after the loop rather than for each file, and also when the channel limit ended it
  // early.
  RebuildShownChannels();
  RequestGUIUpdate(TRefresh::ChannelRack);
}

// ---- the plugin host's requests -----------------------------------------------------------------

void TPluginWindowHooks::BrowseSample(TPublicChannel* channel) {
  if (!MainForm || !channel) return;
  MainForm->NoStateFilesInDialog = 0;
  if (!MainForm->BrowseSoundFiles(channel->Sample ? channel->Sample->FileName : std::string())) return;
  // A copy, because SoundFileNames belongs to the form and is cleared by the next browse.
  const std::vector<std::string> files = MainForm->SoundFileNames;
  // One file goes into the asking channel itself; several start at that channel and run on into
  // those after it.
  if (files.size() == 1) channel->LoadFile(files.front(), 7);
  else MainForm->LoadFilesIntoChannels(files, channel->Index, 4);
  RequestGUIUpdate(TRefresh::ChannelRack);
}

bool TPluginWindowHooks::OpenSampleDialog(std::string& fileName) {
  if (!MainForm) return false;
  // A plugin asks for a sound of its own: state files are no sounds.
  const uint8_t previous = MainForm->NoStateFilesInDialog;
  MainForm->NoStateFilesInDialog = 1;
  const bool ok = MainForm->BrowseSoundFiles(fileName);
  // Put back before any return below, so a cancelled dialog also leaves the form's flag as it was.
  MainForm->NoStateFilesInDialog = previous;
  if (!ok || MainForm->SoundFileNames.empty()) return false;
  // The dialog allows several files but the plugin gets the first. On a cancel its fileName is
  // left unchanged.
  fileName = MainForm->SoundFileNames.front();
  return true;
}

int32_t TPluginWindowHooks::AddAudioClip(const std::string& fileName) {
  if (!PlaylistForm) return -1;
  TPublicChannel* c = PlaylistForm->AddAudioClipChannel(fileName);
  // The caller gets -1 both without a playlist window and when no channel was made.
  return c ? c->Index : -1;
}

}  // namespace kw
