// The declickers of sample voices: a side 0 that softens the start of a voice moved part-way
// into its sample, and a side 1 that ends every voice without a click. The engine keeps one
// declicker per channel declick mode, built for the mixing rate; each voice keeps its own
// position in it (TDeclickState).
#pragma once

#include <cstdint>
#include <vector>

namespace kw {

class TAudioRenderer;

// Side modes: 0 off, 1 filter sweep (end only), 2 offset removal at the start or held value
// fading at the end, 3 gain fade.
struct TDeclickSide {
  uint8_t Mode = 0;
  int32_t Length = 0;       // frames
  std::vector<float> A;     // the fade curve (mode 1: the gain)
  std::vector<float> B;     // mode 1: the one-pole coefficient per frame
};

class TDeclicker {
 public:
  // Frees the tables and builds both sides for the renderer's rate; a requested mode 1 on
  // side 0 becomes 2.
  void Build(int32_t mode0, int32_t mode1, double ms0, double tension0, double ms1, double tension1,
             const TAudioRenderer& renderer);
  void FreeTables();

  TDeclickSide Sides[2];
};

// A voice's position in its declicker.
struct TDeclickState {
  int32_t Pos0 = 0x7FFFFFFF;  // side 0; 0x7FFFFFFF finished
  int32_t Pos1 = -1;          // side 1; -1 not started
  int32_t Before1 = 0;        // frames of the current block before side 1 starts
  float Held[2] = {0, 0};     // the frame taken when an effect began
  float Mem[2] = {0, 0};      // filter memories
};

constexpr int32_t kDeclickFinished = 0x7FFFFFFF;
constexpr int kDeclickModes = 6;

// Side 0 runs only when asked (a voice started part-way); side 1 waits.
void InitDeclickState(const TDeclicker& d, TDeclickState& s, bool withAttack);
// Runs both sides over a block of stereo frames in place; returns the frames handled.
int32_t ApplyDeclick(const TDeclicker& d, TDeclickState& s, float* buffer, int32_t frames);
// Side 0 moves on by frames while it runs, never past its length.
void SkipDeclick(const TDeclicker& d, TDeclickState& s, int32_t frames);
// Side 1 has run to its end: the voice may go.
bool DeclickDone(const TDeclicker& d, const TDeclickState& s);
// The fade curve of a mode-3 side at x in 0..1, else -1 (the channel editor draws it).
float GetDeclickCurve(const TDeclicker& d, int32_t side, double x);

// The engine's six declickers, by a channel's declick mode.
extern TDeclicker Declickers[kDeclickModes];
// Rebuilds the six for the renderer's rate.
void BuildDeclickers(const TAudioRenderer& renderer);
void FreeDeclickers();

}  // namespace kw
