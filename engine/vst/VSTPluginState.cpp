// The whole state of a VST 2 plugin inside a project: its bank chunk, or its parameter values
// and program names. The reader takes the current layout and every earlier one.
#include <algorithm>
#include <cstring>

#include "engine/vst/VSTPlugin.h"
#include "engine/vst/VstPresetChunks.h"
#include "platform/CodePage.h"

namespace kw {

namespace {

// Layout versions are negative and count downwards, so a smaller number is a later layout. A first
// value of 0 or more is the oldest layout, where it is the value count itself.
constexpr int32_t kStateVersion = -9;
constexpr int32_t kEmptyState = 123456;  // a state with nothing in it; every reader accepts it
constexpr int64_t kPiece = 2147483647;
// 24 bytes of name and a closing zero.
constexpr size_t kStateName = 25;

// A marker of -2 announces a 64-bit size; otherwise the marker itself is the 32-bit size, and
// negative values such as -1 pass through to the caller.
int64_t ReadSize(TStream& s) {
  const int32_t marker = ReadLE32(s);
  return marker == -2 ? ReadLE64(s) : marker;
}

}  // namespace

// Replaces each "%s" with the plugin's name. The inserted name isn't scanned again, so a "%s"
// inside it stays as it is.
std::string TVSTPlugin::WithName(const std::string& text) const {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "%s") == 0) {
      out += Name;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

void TVSTPlugin::RunDeferredDisplayUpdate() {
  if (!DisplayUpdateDeferred) return;
  // Cleared before the update runs, so a request raised during it isn't wiped out afterwards.
  DisplayUpdateDeferred = false;
  UpdateDisplay();
}

void TVSTPlugin::SaveRestoreState(TStream* stream, bool save) {
  if (!stream) return;
  if (save) SaveState(*stream);
  else RestoreState(*stream);
}

// Writes version, flag byte, size marker -2, 64-bit chunk size and program number. A non-empty
// chunk ends the state there; otherwise value count, values, name count and fixed-size names
// follow. RestoreState depends on this exact order.
void TVSTPlugin::SaveState(TStream& s) {
  Log("TVSTPlugin - SAVE", false, 0, 1);
  // Kept so that a failed chunk write can go back and replace the state from its first byte.
  const int64_t start = s.Position();
  const int32_t current = GetProgram();
  const int32_t program = IsVST1 || current < 0 || current >= NumPrograms ? 0 : current;
  try {
    WriteLE32(s, kStateVersion);
    // Bit 2 is inverted: it is set when kPropCycleInTime is off. With all programs, cycle in time,
    // follow programs and chunks all on, the byte is 1 + 0 + 4 + 8 = 13.
    const uint8_t flags = (Properties[kPropAllPrograms] ? 1 : 0) | (Properties[kPropCycleInTime] ? 0 : 2) |
                          (Properties[kPropFollowPrograms] ? 4 : 0) | (UsesChunks ? 8 : 0);
    s.WriteBuffer(&flags, 1);
    if (UsesChunks) {
      // Reset first, so that the update run below answers only a request raised during
      // effGetChunk.
      DisplayUpdateDeferred = false;
      InGetChunk = true;
      Log("before effGetChunk");
      void* data = nullptr;
      intptr_t size = 0;
      try {
        size = Dispatch(effGetChunk, 0, 0, &data);
      } catch (...) {
        InGetChunk = false;
        Log("EXCEPTION (effGetChunk): " + ExceptionText());
        ReportCrash(WithName("Error|There was an error retrieving the settings from the VST plugin \"%s\". Its "
                             "settings will not be saved."));
        Log("Finished (TVSTPlugin - SAVE)", false, 0, -1);
        return;
      }
      InGetChunk = false;
      if (DisplayUpdateDeferred) {
        Log("before audioMasterUpdateDisplay");
        RunDeferredDisplayUpdate();
      }
      if (size < 0 || !data) size = 0;
      WriteLE32(s, -2);
      WriteLE64(s, size);
      // An empty chunk falls through to the parameter section, where the reader looks for a value
      // count after a size of 0.
      if (size > 0) {
        WriteLE32(s, program);
        try {
          // A single call gets at most kPiece bytes: 3000000000 bytes go out as 2147483647 and
          // then 852516353.
          for (int64_t done = 0; done < size;) {
            const int64_t n = std::min<int64_t>(kPiece, size - done);
            s.WriteBuffer(static_cast<const uint8_t*>(data) + done, n);
            done += n;
          }
        } catch (...) {
          Log("EXCEPTION (S.WriteBuffer): " + ExceptionText());
          // A half-written chunk would be read back as garbage: the state becomes the empty one.
          s.Seek(start, soBeginning);
          // A second failure is swallowed so that the user still gets the message below.
          try {
            WriteLE32(s, kEmptyState);
          } catch (...) {
          }
          Host->MessageBox(WithName("Error|There was an error writing the settings for the vst plugin \"%s\".\r\n"
                                    "The settings may not have been saved."),
                           48);
        }
        Log("Finished (SAVE)", false, 0, -1);
        return;
      }
    } else {
      WriteLE32(s, -2);
      WriteLE64(s, 0);
    }
    WriteLE32(s, program);
    std::vector<std::string> names;
    if (Properties[kPropAllPrograms]) {
      const int32_t p = IsVST1 ? 1 : std::max(NumPrograms, 1);
      // With 10 parameters and 16 programs the count is 160, and the reader recognises a bank by
      // that product. A VST 1 plugin stores its current program only.
      const int32_t count = UsesChunks ? 0 : NumParams * p;
      WriteLE32(s, count);
      if (count > 0) {
        for (int32_t i = 0; i < p; ++i) {
          // GetParameter reads the selected program, so each one is selected in turn and the
          // original is put back after the loop.
          if (p > 1) SelectProgram(i);
          for (int32_t k = 0; k < NumParams; ++k) WriteLEFloat(s, GetParameter(k));
          names.push_back(IsVST1 ? DispatchText(effGetProgramName) : GetProgramName(i));
        }
        if (p > 1) SelectProgram(current);
      }
    } else {
      WriteLE32(s, NumParams);
      for (int32_t k = 0; k < NumParams; ++k) WriteLEFloat(s, GetParameter(k));
      names.push_back(GetProgramName(current));
    }
    WriteLE32(s, static_cast<int32_t>(names.size()));
    for (const std::string& n : names) {
      char field[kStateName];
      SetFixedName(field, sizeof field, n);
      s.WriteBuffer(field, sizeof field);
    }
  } catch (...) {
    Log("EXCEPTION (S.WriteBuffer): " + ExceptionText());
    Host->MessageBox(WithName("Error|There was an error writing the settings for the vst plugin \"%s\".\r\n"
                              "The settings may not have been saved."),
                     48);
  }
  Log("Finished (SAVE)", false, 0, -1);
}

void TVSTPlugin::RestoreState(TStream& s) {
  Log("TVSTPlugin - RESTORE", false, 0, 1);
  Restoring = true;
  DisplayUpdateDeferred = false;
  // The program selected now is the fallback for layouts that store no program number.
  int32_t p = GetProgram();
  if (p != 0) SelectProgram(0);
  bool allPrograms = Properties[kPropAllPrograms];
  // Forced on while loading, so that TrackProgram takes no snapshots as programs are switched. The
  // wanted value waits in allPrograms until the end.
  SetProperties(kPropAllPrograms, true);
  auto readProgram = [&] {
    const int32_t v = ReadLE32(s);
    return v < 0 || v >= NumPrograms ? 0 : v;
  };
  try {
    const int32_t v = ReadLE32(s);
    if (v == kEmptyState) {
      Log("Finished (early)", false, 0, -1);
      Restoring = false;
      RunDeferredDisplayUpdate();
      return;
    }
    if (v >= kStateVersion) {
      if (v <= -6) {
        uint8_t flags = 0;
        s.ReadBuffer(&flags, 1);
        allPrograms = flags & 1;
        SetProperties(kPropCycleInTime, !(flags & 2));
        SetProperties(kPropFollowPrograms, true);
      }
      // -3 means a chunk may follow but its size hasn't been read yet; -1 means there is none.
      // From version -5 downwards the size comes first and replaces this value.
      int64_t size = v < 0 ? -3 : -1;
      if (v <= -5) size = ReadSize(s);
      if (v == -7 && size == 0 && UsesChunks) ReadLE32(s);
      if (v <= -6) p = readProgram();
      // Versions -5 and -4 put the program number before the chunk bytes, and -4 to -1 have their
      // size only here. For -4 the order is therefore program, size, bytes.
      if (size > 0 || size == -3) {
        if (v == -5 || v == -4) p = readProgram();
        if (v >= -4 && v <= -1) size = ReadSize(s);
        if (size > 0) {
          RequireBytes(s, size);
          std::vector<uint8_t> chunk(static_cast<size_t>(size));
          for (int64_t done = 0; done < size;) {
            const int64_t n = std::min<int64_t>(kPiece, size - done);
            s.ReadBuffer(chunk.data() + done, n);
            done += n;
          }
          try {
            // Only version -6 with a single program holds a program chunk, sent with index 1 into
            // program p. The others hold a bank chunk, sent with index 0.
            if (allPrograms || v != -6) {
              Dispatch(effSetChunk, 0, static_cast<intptr_t>(size), chunk.data());
            } else {
              SelectProgram(p);
              Dispatch(effSetChunk, 1, static_cast<intptr_t>(size), chunk.data());
            }
          } catch (...) {
            Log("EXCEPTION (effSetChunk): " + ExceptionText());
            Host->MessageBox(WithName("Error|There was an error sending the settings to the vst plugin \"%s\".\r\n"
                                      "The settings have not been loaded."),
                             48);
          }
        }
      }
      int32_t count = v;  // the oldest layout starts with the value count
      // Version -2 has values even after a chunk; from -5 downwards they exist only when the chunk
      // is empty. For -1, -3 and -4 count stays negative and the section is skipped.
      if (v == -2 || (v <= -5 && (size == 0 || size == -1))) count = ReadLE32(s);
      if (count >= 0) {
        Dispatch(effBeginSetProgram);
        if (v <= -6 && GetProgram() != p && !IsVST1) SelectProgram(p);
        // A count equal to parameters times programs is a whole bank and is loaded from program 0;
        // otherwise the values go to the selected program.
        const bool bank = NumParams * NumPrograms == count;
        if (bank && GetProgram() != 0) SelectProgram(0);
        RequireBytes(s, count, 4);
        std::vector<float> values(static_cast<size_t>(count));
        for (float& f : values) f = ReadLEFloat(s);
        // Trimmed only after every value was read, so the stream still stands at the names.
        if (IsVST1) values.resize(std::min<size_t>(values.size(), static_cast<size_t>(std::max(NumParams, 0))));
        int32_t index = 0, program = 0;
        for (float f : values) {
          // With 3 parameters and 2 programs, the fourth of six values selects program 1 and
          // restarts at parameter 0. Outside a bank, surplus values are dropped.
          if (index >= NumParams) {
            if (!bank) break;
            SelectProgram(++program);
            index = 0;
          }
          SetParameter(index++, false, false, f);
        }
        // A state may end right after its values, which counts as having no names.
        const int32_t names = BytesLeft(s) < 4 ? 0 : ReadLE32(s);
        if (names > 0) {
          RequireBytes(s, names, kStateName);
          char field[kStateName];
          if (allPrograms || v >= -5) {
            for (int32_t i = 0; i < names; ++i) {
              // Fields beyond the plugin's programs are read too, because version -5 has its
              // program number after the last name.
              s.ReadBuffer(field, sizeof field);
              if (i < NumPrograms) SetProgramName(i, FixedName(field, sizeof field), false);
            }
          } else {
            s.ReadBuffer(field, sizeof field);
            SetProgramName(p, FixedName(field, sizeof field), false);
          }
        }
        if (v == -5 && BytesLeft(s) >= 4) p = readProgram();
        Dispatch(effEndSetProgram);
      }
      if (GetProgram() != p && !IsVST1) SelectProgram(p);
      // Must come after p is selected: if the property goes off, SetProperties takes its snapshot
      // of the current program.
      SetProperties(kPropAllPrograms, allPrograms);
      NotifyChanged(1, 1);
      RefreshEditors(false);
    }
  } catch (const EStreamError&) {
    Log("EXCEPTION (read): " + ExceptionText());
    Host->MessageBox(WithName("Error|An error occurred reading the state of the plugin \"%s\".\r\nThe project may "
                              "still work, but might be unstable. We suggest you revert to a backup of your project."),
                     48);
  } catch (...) {
    Log("EXCEPTION: " + ExceptionText());
    ReportCrash(WithName("Error|There was an error loading the settings for the plugin \"%s\".\r\nIts settings are "
                         "not loaded."));
  }
  Restoring = false;
  RunDeferredDisplayUpdate();
  Log("Finished (RESTORE)", false, 0, -1);
}

}  // namespace kw
