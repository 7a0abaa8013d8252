// The browser's preview channel and the work sample. Every source is read into the work
// sample before it is precomputed into a channel's sample; the preview channel plays files
// the browser points at and keeps the last source it loaded, so that a channel whose
// settings change reads its source again from memory instead of from disk.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

class TChannel;
class TChanWAVSample;
class TWAVSample;

// The sample sources are loaded into (GUI thread).
TChanWAVSample& WorkSample();
// The preview channel (made on first use; ChanList().PreviewChannel points at it).
TChannel& PreviewChannel();
// The channel whose file the preview channel last loaded (null none), and the stored form
// of that file.
extern TChannel* PreviewSource;
extern std::string PreviewFileAlias;

// Loads the file into the preview channel for the channel (itself: a preview with a read
// limit; another channel: its riff, drum and load settings); nothing is read again when the
// preview already holds that channel's file.
void PreviewFile(TChannel& channel, const std::string& fileName);
// The preview channel plays frames first..last of the sample (a copy), once or looped. The
// mixing engine fills the note in; until then the copy is only loaded.
void PlayPreviewSample(TWAVSample& source, int32_t first, int32_t last, bool loop);
// The preview channel's loop switch for what it plays now.
void SetPreviewLoop(bool loop);
// Every preview setting to its default, the sample emptied.
void ResetPreviewChannel();
// The browser's hint for a text file (plain or rich text): its first six non-empty lines in
// the hint bar. A file that cannot be read shows nothing.
void ShowTextFileHint(const std::string& fileName);
// The channel is no longer the preview's source (it loads another file or goes).
void ForgetPreviewSource(const TChannel* channel);

}  // namespace kw
