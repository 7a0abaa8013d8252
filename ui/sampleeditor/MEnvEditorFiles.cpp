// The frame's file commands: saving the sample in one of five formats after the one question
// each format asks, exporting its regions as files of their own, and saving a picture of the
// view. The dialogs are the program's own with the favourite folders of the frame's key.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <filesystem>
#include <functional>
#include <system_error>
#include <memory>
#include <string>
#include <vector>

#include "audio/CompressedWAVSample.h"
#include "audio/SmpLoader.h"
#include "audio/SmpLoader_MP3.h"
#include "audio/SmpLoader_Ogg.h"
#include "audio/SmpLoader_WavPack.h"
#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "core/AllTools.h"
#include "core/FileNames.h"
#include "core/MsgForm.h"
#include "core/QuickRegIniFile.h"
#include "core/UserQuestions.h"
#include "core/Stream.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickFont.h"
#include "gui/controls/FavOpenDialog.h"
#include "gui/controls/QuickPaintBox.h"
#include "platform/JpegCodec.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "ui/browser/SampleListForm.h"
#include "ui/sampleeditor/MEnvEditor.h"
#include "ui/sampleeditor/tools/MEExportOptionsForm.h"

namespace kw {

namespace {

// Turns the frame's sample into files: a whole-sample save, one file per region, or a picture of
// the view with an info line under it. Each command runs the same path: show a save dialog, write
// what was asked for, remember the chosen folder or refresh the browser, and report the outcome.
// For the whole save, the file name and the chosen filter are reduced to a format number from 1 to
// 5, in the order of the filters listed here. Both audio commands mix the amp envelopes into the
// shared sample before anything is written, so they work on the frame's own audio and not on a
// copy.
const char* const kSaveFilter =
    "Microsoft wave file (*.wav)|*.wav|Microsoft compressed wave file (*.wav)|*.wav|WavPack audio file (*.wv)|*.wv|"
    "MPEG 3 audio file (*.mp3)|*.mp3|Ogg Vorbis audio file (*.ogg)|*.ogg";
const char* const kRegionFilter = "Microsoft wave file (*.wav)|*.wav|";
const char* const kPictureFilter = "Portable Network Graphics (*.png)|*.png|JPEG Image File (*.jpg)|*.jpg";

// Keeps the trailing slash, so a file name can be appended directly: "/smp/a.wav" gives "/smp/". A
// name without a slash has no folder and gives an empty string.
std::string FolderOf(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// Without a slash, find_last_of returns npos and npos + 1 wraps to 0, so the whole name comes
// back.
std::string WithoutFolder(const std::string& name) { return name.substr(name.find_last_of('/') + 1); }

// A dot counts as the start of an extension only after the last slash: "/my.set/kick" is returned
// whole, while "/my.set/kick.wav" loses ".wav".
std::string WithoutExt(const std::string& name) {
  const size_t dot = name.find_last_of('.'), slash = name.find_last_of('/');
  return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? name : name.substr(0, dot);
}

// The extension is whatever WithoutExt cut off, dot included: "a.wav" gives ".WAV", and a name
// without an extension gives an empty string.
std::string UpperExt(const std::string& name) {
  const std::string base = WithoutExt(name);
  std::string ext = name.substr(base.size());
  // The cast to uint8_t matters where char is signed: a byte above 127 would reach toupper as a
  // negative value, which is undefined.
  for (char& c : ext) c = char(std::toupper(uint8_t(c)));
  return ext;
}

// A save dialog with the favourite folders kept under the frame's key (none without one).
class TFrameSaveDialog {
 public:
  TFrameSaveDialog(TMEnvEditor* frame, const char* favourites) : Dialog(frame) {
    // The section name and the favourites name are joined under the program's settings path. With
    // an empty section fKey stays empty, and that alone switches off both loading and saving.
    if (!frame->SettingsSection.empty())
      fKey = std::string(SettingsKeyPath) + "\\" + frame->SettingsSection + favourites;
    if (!fKey.empty()) Dialog.LoadFavorites(TRegRoot::CurrentUser, fKey);
  }
  bool Execute() {
    // The favourites are written back after a cancelled dialog too, because they can be edited
    // without choosing a file.
    const bool ok = Dialog.Execute();
    if (!fKey.empty()) Dialog.SaveFavorites(TRegRoot::CurrentUser, fKey);
    return ok;
  }
  TFavSaveDialog Dialog;

 private:
  std::string fKey;
};

}  // namespace

// A known extension outranks the chosen filter, so "a.ogg" is written as Ogg (5) even with the
// wave filter selected. The extension .wav belongs to two formats and the filter decides between
// them: 1 stays plain, 2 stays compressed, and higher indexes come down to 2. Any other extension
// leaves the filter index as the format.
int32_t SaveFormatOf(const std::string& fileName, int32_t filterIndex) {
  const std::string ext = UpperExt(fileName);
  if (ext == ".OGG") return 5;
  if (ext == ".MP3") return 4;
  if (ext == ".WV") return 3;
  if (ext == ".WAV") return std::min(filterIndex, 2);
  return filterIndex;
}

// Returns a reference, so the commands both start their dialogs from this folder and assign the
// newly chosen one through it. Kinds other than 0, 1 and 2 share the samples folder.
std::string& TMEnvEditor::GetKindFolder() {
  switch (EditKind) {
    case 0: return EnvelopesFolder;
    case 1: return LFOFolder;
    case 2: return MapsFolder;
    default: return SamplesFolder;
  }
}

// The sample written need not be the frame's own: the compressed save passes a temporary one. The
// frame's sample still takes the new name, and the modified flag is cleared, only once the write
// has succeeded; a failure leaves both as they were.
bool TMEnvEditor::SaveWAVAndRename(TWAVSample& sample, const std::string& fileName) {
  bool ok = false;
  try {
    // An exception from the writer and a plain false end in the same message, so callers have only
    // the returned bool to look at.
    ok = SaveWAVToFile(sample, fileName);
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) {
    MsgBox("Failed saving.", MB_OK);
    return false;
  }
  if (fSample) fSample->FileName = fileName;
  BrowserRefreshFolderOf(fileName);
  DoShowHint("Saved.");
  AudioModified = false;
  Dispatch(5, 0, 0);
  return true;
}

bool TMEnvEditor::SaveSampleAs(int32_t filterIndex) {
  if (!fSample) return false;
  Dispatch(3, 0, 0);
  TFrameSaveDialog save(this, "\\Favorite audio dirs");
  TFavSaveDialog& dialog = save.Dialog;
  dialog.DefaultExt = ".wav";
  dialog.Filter = kSaveFilter;
  dialog.FilterIndex = filterIndex;
  dialog.Options = ofOverwritePrompt | ofEnableSizing;
  if (!fSample->FileName.empty()) {
    // The suggested name is already made unique, so accepting it as it stands does not aim at the
    // file the sample came from.
    dialog.FileName = MakeUniqueFileName(WithoutExt(fSample->FileName) + ".wav");
  } else {
    dialog.InitialDir = GetKindFolder();
    dialog.FileName = "untitled.wav";
  }
  if (!save.Execute()) return false;
  // The file gets what is heard: the amp envelopes are mixed in once the save is confirmed.
  MixdownAmpEnvelopes(true);
  const std::string name = dialog.FileName;
  // The filter index is read back after the dialog has run, since the user may have changed it
  // from the value passed in.
  const int32_t format = SaveFormatOf(name, dialog.FilterIndex);
  const std::string title = WithoutExt(WithoutFolder(name));
  ThreadProgress.Caption = "Saving: " + title;
  bool saved = false;
  // A compressed format that was asked for and not written says so, as the WAV path does.
  auto compressedSave = [&saved](const std::function<bool()>& write) {
    TWaitCursorScope wait;
    try {
      saved = write();
    } catch (const std::exception&) {
      saved = false;
    }
    if (!saved) MsgBox("Failed saving.", MB_OK);
  };
  switch (format) {
    case 2: {
      TCompressedWAVSample compressed;
      compressed.CopyFrom(*fSample, 1023);
      // Turning down the format question leaves saved false without a message; only a failed
      // Compress or a failed write reports an error.
      if (compressed.SelectFormat(true)) {
        TWaitCursorScope wait;
        if (compressed.Compress()) saved = SaveWAVAndRename(compressed, name);
        else MsgBox("Failed encoding.", MB_OK);
      }
      break;
    }
    case 3: {
      TMEOggOptionsForm options(nullptr);
      // WavPack shares the options form with Ogg; the mode is set before the form runs, and the
      // quality is rounded to a whole number for the writer.
      options.Mode = 1;
      if (RunToolForm(this, options))
        compressedSave([&] { return SaveWavPackFile(*fSample, name, int32_t(std::lround(options.GetQuality()))); });
      break;
    }
    case 4: {
      TMEMP3OptionsForm options(nullptr);
      if (RunToolForm(this, options))
        compressedSave([&] {
          // SaveMP3File and SaveOggFile report success as 0, hence the comparison that turns their
          // result into the bool the helper expects.
          return SaveMP3File(*fSample, name, options.GetBitrate(), options.GetBitrate(), nullptr) == 0;
        });
      break;
    }
    case 5: {
      TMEOggOptionsForm options(nullptr);
      if (RunToolForm(this, options))
        compressedSave([&] { return SaveOggFile(fSample, name, options.GetQuality()) == 0; });
      break;
    }
    default: {
      TWaitCursorScope wait;
      saved = SaveWAVAndRename(*fSample, name);
      break;
    }
  }
  // The folder is remembered whenever the dialog was confirmed, even if the options were cancelled
  // or the write failed.
  GetKindFolder() = FolderOf(name);
  if (saved) {
    // The WAV path told the browser already; telling it twice still reads the folder once.
    BrowserRefreshFolderOf(name);
    DoProgressText(this, name + " saved.", 0, 0);
  }
  return saved;
}

// Writes each region as a wave file named after the chosen file and the region, and returns how
// many were written. Mode 1 leaves the loop and regions out of the files and gives each one its
// region's own root note; other modes pass no flags and keep the sample's root note.
int32_t TMEnvEditor::ExportRegions(int32_t mode) {
  if (!fSample || fSample->Regions.empty()) return 0;
  TFrameSaveDialog save(this, "\\Favorite audio dirs");
  TFavSaveDialog& dialog = save.Dialog;
  dialog.DefaultExt = ".wav";
  dialog.Filter = kRegionFilter;
  // No question over an existing file: every name is made unique instead.
  dialog.Options = ofEnableSizing;
  if (!fSample->FileName.empty()) dialog.FileName = WithoutExt(fSample->FileName) + ".wav";
  else dialog.InitialDir = GetKindFolder();
  if (!save.Execute()) return 0;
  MixdownAmpEnvelopes(true);
  TWaitCursorScope wait;
  // For "/smp/Loop.wav" the base is "/smp/Loop", the folder "/smp/" and the title "Loop"; a region
  // named "A" then asks for "/smp/Loop - A.wav".
  const std::string base = WithoutExt(dialog.FileName), folder = FolderOf(base), title = WithoutFolder(base);
  const uint8_t flags = mode == 1 ? uint8_t(kWAVNoLoop | kWAVNoRegions) : uint8_t(0);
  // Mode 1 overwrites the sample's root note for each region, because the writer takes it from the
  // sample. The original is kept here and put back after the loop.
  const int32_t rootNote = fSample->RootNote;
  const int32_t count = int32_t(fSample->Regions.size());
  int32_t written = 0;
  std::string lastWritten;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t first = fSample->Regions[size_t(i)].RegionStart, last = fSample->GetRegionEnd(i);
    if (mode == 1) fSample->RootNote = fSample->GetRegionNote(i);
    // A region's name comes from the file it was loaded with: made a plain name, so that every
    // export lands in the chosen folder.
    const std::string name = MakeValidFileName((title.empty() ? std::string() : title + " - ") +
                                               fSample->GetRegionName(i));
    const std::string file = MakeUniqueFileName(folder + name + ".wav");
    ThreadProgress.Caption = "Saving: " + WithoutExt(WithoutFolder(file));
    DoProgress(this, i, count - 1);
    bool ok = false;
    try {
      // One failed region shows its message and the loop goes on, so the remaining regions still
      // get written.
      ok = SaveWAVRangeToFile(*fSample, file, first, flags, last);
    } catch (const std::exception&) {
      ok = false;
    }
    if (ok) {
      ++written;
      lastWritten = file;
    } else {
      MsgBox("Failed saving.", MB_OK);
    }
  }
  fSample->RootNote = rootNote;
  // All the files share one folder, so refreshing for the last one written covers the others.
  if (!lastWritten.empty()) BrowserRefreshFolderOf(lastWritten);
  DoShowHint("Saved.");
  GetKindFolder() = folder;
  return written;
}

// Composes the picture in memory, the view on top and a text band below, then writes PNG or JPEG.
// It returns false without a message on failure; SaveDisplayMenuClick does the telling.
bool TMEnvEditor::SaveDisplayPicture(const std::string& fileName, bool png) {
  const int32_t w = EnvVisual->Width(), h = EnvVisual->Height();
  if (!fSample || w <= 0 || h <= 0) return false;
  try {
    const float s = MainDispMetrics ? MainDispMetrics->Scale : 1.f;
    // Subtracting just under a half before lround rounds down: scale 1 gives a band of 18 rows,
    // and scale 1.25 gives 22 from 22.5.
    const int32_t band = int32_t(std::lround(18 * s - 0.49999997));
    TDIB dib;
    dib.SetSizeAndDepth(w, h + band, 32);
    dib.FillRect({0, 0, w, h + band}, 0xFF000000, 256);
    // The view painted into the picture's top rows.
    TDIB view;
    // The wrapped view shares the picture's memory and has only h rows, so painting it fills the
    // top and leaves the band for the text. This relies on rows of exactly w * 4 bytes.
    view.WrapPixels(dib.RowAddress(0), w, h, w * 4);
    PaintView(view);
    std::string info;
    fSample->GetInfoText(info, 0);
    TQuickFont font;
    font.SetName("P_Large");
    // Without the program's styles (a bare start) the default face keeps the line readable.
    std::error_code error;
    if (font.FontPath().empty() || !std::filesystem::exists(font.FontPath(), error)) font.SetDefaults();
    // The height is set after the possible fallback to the defaults, so the size holds for either
    // face.
    font.SetHeight(12 * s);
    dib.DrawTextAt(font, info, int32_t(std::lround(3 * s - 0.49999997)), h + band / 2, 24, 0xFFE0E0E0, 256);
    if (png) {
      dib.SavePNG(fileName);
      return true;
    }
    // The sizes are widened to size_t before multiplying, so a large picture does not overflow 32
    // bits.
    std::vector<uint8_t> rgb(size_t(w) * size_t(h + band) * 3), out;
    for (int32_t y = 0; y < h + band; ++y) {
      const uint8_t* row = dib.RowAddress(y);
      for (int32_t x = 0; x < w; ++x) {
        uint8_t* d = rgb.data() + (size_t(y) * w + x) * 3;
        // The picture's pixels lie in memory as blue, green, red and a fourth byte; the encoder
        // gets red, green, blue, and the fourth byte is dropped.
        d[0] = row[x * 4 + 2];
        d[1] = row[x * 4 + 1];
        d[2] = row[x * 4];
      }
    }
    // Encoding comes before the file is opened, so a failed encode creates no file and leaves an
    // existing one alone.
    if (!JpegEncode(rgb.data(), w, h + band, 100, out)) return false;
    TFileStream stream(fileName, fmCreate);
    stream.WriteBuffer(out.data(), int64_t(out.size()));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TMEnvEditor::SaveDisplayMenuClick() {
  if (!fSample) return false;
  TFrameSaveDialog save(this, "\\Favorite dirs");
  TFavSaveDialog& dialog = save.Dialog;
  dialog.DefaultExt = ".png";
  dialog.Filter = kPictureFilter;
  dialog.Options = ofOverwritePrompt | ofEnableSizing;
  if (!fSample->FileName.empty()) dialog.FileName = WithoutExt(fSample->FileName) + ".png";
  else dialog.InitialDir = GetKindFolder();
  if (!save.Execute()) return false;
  // Unlike a quiet failure, the user learns that no picture was written.
  const bool ok = SaveDisplayPicture(dialog.FileName, dialog.FilterIndex == 1);
  if (ok) BrowserRefreshFolderOf(dialog.FileName);
  else MsgBox("Failed saving.", MB_OK);
  return ok;
}

}  // namespace kw
