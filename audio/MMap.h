// Mapping curves over a fixed range: a fixed first and last point, default points that a
// reset restores, and a lookup table that owners read instead of evaluating the curve.
#pragma once

#include <array>

#include "audio/CustomMEnvelope.h"
#include "audio/FreqScale.h"

namespace kw {

class TMMap : public TCustomMEnvelope {
 public:
  TMMap();

  // The table: entry 0 stands for samples 0..TableSkip, entry i > 0 for sample
  // i + TableSkip; samples beyond TableLast + TableSkip repeat the last entry. Empty when not
  // built.
  std::vector<float> Table;
  int32_t TableSkip = 0;
  int32_t TableLast = 0;
  float TableScale = 0;   // table samples per curve time unit
  float ResetValue = 0;   // 1 - Center: the value of a reset map
  TMEnvPoints DefaultPoints;  // what Reset restores; empty: a constant line at ResetValue
  // Samples the table is built from: 0 builds tables only for constant and straight maps,
  // below 0 no table at all.
  int32_t TableSize = 0;

  void SetCenter(double center) override;
  std::unique_ptr<TCustomMEnvelope> Clone() const override;
  void Reset() override;
  bool CanMovePoint(int32_t n) const override;
  bool CanDeletePoint(int32_t n) const override;
  float GetResetValue() const override { return ResetValue; }
  void Recalculate() override;
  void StartAt(TMEnvPlayState& state, double x) override;
  void RenderSingles(float* out, int32_t n, double step) const override;
  void RenderDoubles(double* out, int32_t n, double step) const override;
  virtual bool IsDefault() const;

  void StoreAsDefault();
  // True when every point holds the same value (bit for bit); value gets the first one.
  bool IsConstant(float& value) const;
  bool IsStraightLine() const;
  void BuildTable();

 protected:
  std::unique_ptr<TCustomMEnvelope> NewInstance() const override;
};

// The sample editor's equalizer map: no fixed length. Its point times are frequencies in Hz
// (Hz form: new, stored and between uses, so one curve fits every rate) or positions 0..1 on
// FreqAxis (axis form, while a sample's rate is known and the curve is edited).
class TMEQMap : public TMMap {
 public:
  TMEQMap();

  double SampleRate = 0;  // 0: none, the curve stays in Hz form
  TFreqScale FreqAxis;

  // The axis from 32.703 Hz (C1) to half the sample rate at the curvature (0..1).
  void SetupAxis(double curvature);
  // Point times become frequencies (no fixed length), or axis positions (length 1, points
  // beyond it dropped with trimAfter). Both need a sample rate and are kept from repeating.
  void ToHz();
  void ToAxis(bool trimAfter);
  bool InAxisForm() const { return fAxisForm; }
  // An axis position's frequency and back.
  double AxisToHz(double position) const;
  double HzToAxis(double frequency) const;

  void Serialize(TStream& stream, bool saving) override;
  void Write(TStream& stream) const override;
  std::unique_ptr<TCustomMEnvelope> Clone() const override;
  float GetResetValue() const override { return 0.5f; }

 protected:
  std::unique_ptr<TCustomMEnvelope> NewInstance() const override;

 private:
  bool fAxisForm = false;
  void SetAbsoluteTimes(const std::vector<double>& times);
  std::vector<double> AbsoluteTimes() const;
};

// The sample editor's volume map.
class TVolMap : public TMMap {
 protected:
  std::unique_ptr<TCustomMEnvelope> NewInstance() const override;
};

// A velocity curve: an identity line by default, sampled into a table the MIDI input reads
// (entry i is the curve's value at i / 128).
class TVelMap : public TMMap {
 public:
  static constexpr int32_t kVelTableSize = 129;
  TVelMap();
  std::array<float, kVelTableSize> VelTable{};

  std::unique_ptr<TCustomMEnvelope> Clone() const override;
  void Reset() override;
  void Recalculate() override;
  bool IsDefault() const override;

 protected:
  std::unique_ptr<TCustomMEnvelope> NewInstance() const override;

 private:
  void BuildVelTable();
};

}  // namespace kw
