/*
 * Builds effect objects with their defaults, and loads a file into the reader's lists of tracks,
 * automation tracks and effects. LoadFromFile passes the bytes to LoadFromStream, which empties
 * the lists, looks at the first four bytes and hands the rest to the chunked or the legacy parser.
 * Loaded takes the parser's result, while Damaged is separate and can be set on a load that
 * succeeded. SetSongRange and InsertEffect hold the rules for song length and effect order.
 */
#include "song/KwMobileFile.h"

#include <cmath>
#include <limits>

#include "song/KwMobileBytes.h"

namespace kw {

TKwMLimiter::TKwMLimiter() : TKwMEffect(kmeLimiter) {}
// The values set in these constructors are starting values; the chunked parser overwrites those
// that its effect data holds.
TKwMReverb::TKwMReverb() : TKwMEffect(kmeReverb) {
  B1 = 0;
  P[0] = P[1] = P[2] = 0.5f;
  B2 = 1;
}
TKwMDelay::TKwMDelay() : TKwMEffect(kmeDelay) {
  B1 = 2;
  B2 = 1;
  P[0] = 0.1f;
}
TKwMEqualizer::TKwMEqualizer() : TKwMEffect(kmeEqualizer) {
  P[0] = 20.0f;
  P[1] = 200.0f;
  P[2] = P[3] = P[4] = 1.0f;
}
TKwMDistortion::TKwMDistortion() : TKwMEffect(kmeDistortion) {
  B1 = 1;
  P[0] = 1.0f;
}
TKwMFilter::TKwMFilter() : TKwMEffect(kmeFilter) {
  B1 = 7;
  P[0] = 0.5f;
  P[1] = 0.4f;
}
TKwMCompressor::TKwMCompressor() : TKwMEffect(kmeCompressor) {
  P[0] = P[1] = P[2] = 1.0f;
  P[3] = 10.0f;
  P[4] = 1.0f;
}
TKwMBitcrusher::TKwMBitcrusher() : TKwMEffect(kmeBitcrusher) {
  P[0] = 1.0f;
  B1 = 16;
}
TKwMStereoWidener::TKwMStereoWidener() : TKwMEffect(kmeStereoWidener) { P[0] = 1.0f; }
TKwMPhaser::TKwMPhaser() : TKwMEffect(kmePhaser) {
  P[0] = 2000.0f;
  P[1] = 0.5f;
  P[2] = 0.1f;
  P[3] = 1000.0f;
  P[4] = 15000.0f;
}

// The constructor chosen here fixes the type code for the object's life. Callers must check for
// null before they use the result.
std::unique_ptr<TKwMEffect> NewKwMEffect(int32_t type) {
  switch (type) {
    case kmeLimiter: return std::make_unique<TKwMLimiter>();
    case kmeReverb: return std::make_unique<TKwMReverb>();
    case kmeDelay: return std::make_unique<TKwMDelay>();
    case kmeEqualizer: return std::make_unique<TKwMEqualizer>();
    case kmeDistortion: return std::make_unique<TKwMDistortion>();
    case kmeFilter: return std::make_unique<TKwMFilter>();
    case kmeCompressor: return std::make_unique<TKwMCompressor>();
    case kmeBitcrusher: return std::make_unique<TKwMBitcrusher>();
    case kmeStereoWidener: return std::make_unique<TKwMStereoWidener>();
    case kmePhaser: return std::make_unique<TKwMPhaser>();
    default: return nullptr;
  }
}

TKwMobileTrackSendBus SendBusFromMode(uint8_t mode) {
  TKwMobileTrackSendBus send;
  send.Kind = mode == 1 || mode == 2 ? 1 : (mode == 3 ? 2 : 0);
  send.Index = 0;
  send.Enabled = mode != 3;
  send.Level = 1.0f;
  return send;
}

uint16_t MobileTempo(double tempo) {
  // Both range checks come before the cast, so it only gets values that fit 16 bits.
  if (!(tempo >= 40.0)) return 40;  // also for a value that is not a number
  if (tempo >= 240.0) return 240;
  return static_cast<uint16_t>(std::nearbyint(tempo));
}

// The reader keeps ownership; the pointer is valid only until the next load clears the list.
const TKwMobileTrack* TKwMobileFileReader::GetTracks(int32_t index) const {
  return index >= 0 && index < GetTrackCount() ? Tracks[static_cast<size_t>(index)].get() : nullptr;
}

const TKwMobileAutomationTrack* TKwMobileFileReader::GetAutomationTracks(int32_t index) const {
  return index >= 0 && index < GetAutomationTrackCount() ? AutomationTracks[static_cast<size_t>(index)].get() : nullptr;
}

const TKwMEffect* TKwMobileFileReader::GetEffects(int32_t index) const {
  return index >= 0 && index < GetEffectCount() ? Effects[static_cast<size_t>(index)].get() : nullptr;
}

void TKwMobileFileReader::LoadFromFile(const std::string& fileName) {
  Loaded = false;
  TMemoryStream memory;
  // Only LoadFromStream empties the lists, so after a file that could not be read, Loaded is what
  // tells the caller.
  if (memory.LoadFromFile(fileName)) LoadFromStream(memory);
}

void TKwMobileFileReader::LoadFromStream(TStream& stream) {
  Loaded = false;
  Damaged = false;
  Tracks.clear();
  AutomationTracks.clear();
  Effects.clear();
  TMemoryStream memory;
  stream.SetPosition(0);
  memory.LoadFromStream(stream);
  const uint8_t* data = memory.Memory();
  const size_t size = memory.Bytes().size();
  if (size < 4) return;
  if (data[0] == 0x99 && data[1] == 'K' && data[2] == 'w' && data[3] == 'M') {
    // The chunks start at byte 8, behind the signature and four bytes that are not read here.
    Loaded = size >= 8 && ReadChunks(data + 8, size - 8);
  } else {
    // Without the signature, the same first four bytes are the version number as a float.
    Loaded = ReadLegacy(data + 4, size - 4, TKwMBytes(data, 4).F32(0));
  }
}

// TickScale and TicksPerBar must be set before this call, since the whole computation rests on
// them.
bool TKwMobileFileReader::SetSongRange(uint32_t length, uint32_t loopStart, uint32_t loopEnd) {
  // Two bars of headroom keep the rounding up to a whole bar below from overflowing 32 bits.
  if (TicksPerBar <= 0) return false;
  // Held below the 32-bit range, whole bars, at least one.
  const double limit = static_cast<double>(std::numeric_limits<int32_t>::max() - 2 * TicksPerBar);
  double ticks = std::nearbyint(length * static_cast<double>(TickScale));
  if (ticks > limit) ticks = limit;
  int32_t song = static_cast<int32_t>(ticks);
  if (song < TicksPerBar) song = TicksPerBar;
  // With TickScale 0.5 and 192 ticks per bar, a length of 1000 gives 500 ticks, then (500 + 191) /
  // 192 = 3 bars, so 576. A length of 0 was raised to one bar above.
  SongLength = (song + TicksPerBar - 1) / TicksPerBar * TicksPerBar;
  // The loop points are held to the rounded length, so SongLength has to be final here.
  LoopStart = static_cast<float>(std::min(loopStart * static_cast<double>(TickScale), static_cast<double>(SongLength)));
  LoopEnd = static_cast<float>(std::min(loopEnd * static_cast<double>(TickScale), static_cast<double>(SongLength)));
  return true;
}

// Passing entries of equal Order puts a newcomer behind them: 1 inserted into 1, 3 lands in second
// place.
void TKwMobileFileReader::InsertEffect(std::unique_ptr<TKwMEffect> effect) {
  auto at = Effects.begin();
  while (at != Effects.end() && (*at)->Order <= effect->Order) ++at;
  Effects.insert(at, std::move(effect));
}

}  // namespace kw
