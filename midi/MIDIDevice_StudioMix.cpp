/*
 * Turns the NRPN parameters of several control surfaces into virtual controller numbers for the
 * user's links, transport commands, mode-button toggles and tempo nudges. Each handler leaves
 * other message types to the generic device and asks DecodeParamNumber for the parameter: -2 means
 * the message is no part of one, -1 that none is complete yet, and 0 or more is the number whose
 * value stands in msg.Value. Ranges of parameters are shifted onto virtual numbers, which
 * NrpnToLinks writes into the message before the links see it. Anything that acts on the program
 * instead of a link runs only with cmCommands in msg.Flags.
 */
#include "midi/MIDIDevice_StudioMix.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/GlobalTransport.h"
#include "engine/TransportHooks.h"
#include "midi/StepEditing.h"
#include "song/ModelSwitches.h"

namespace kw {

namespace {

// The main window's mode buttons as TTransportHooks::ToggleModeButton numbers them.
enum : int32_t { kNrpnMetronomeBtn = 0, kNrpnBlendRecordBtn = 2, kNrpnLoopRecordBtn = 3, kNrpnStepEditBtn = 4 };

// Reads a 14-bit value as two's complement: 1 stays 1, 16383 becomes -1 and 8192 becomes -8192.
int32_t NrpnSigned14(int32_t v) { return v >= 8192 ? v - 16384 : v; }

// Commands that follow a held button get 2 on the press and 0 on the release.
int32_t NrpnPress(bool down) { return down ? 2 : 0; }

void NrpnCommand(const TControllerMsg& msg, uint32_t command, int32_t value) {
  ProcessGlobalTransport(command, value, msg.Flags, gtAllTargets);
}

// A virtual controller number with its value, to the links.
void NrpnToLinks(TMIDIInDevice& device, TControllerMsg& msg, int32_t number, int32_t norm, int32_t mode) {
  // The message is rewritten in place, so the links see the virtual number and not the surface's
  // own. Mode 0 goes with an absolute value of 0..65536, 1 with a relative step and 2 with a
  // switch.
  msg.Data1 = number;
  msg.Norm = norm;
  msg.ValueMode = mode;
  device.ApplyControllerLinks(msg);
}

// The step-edit button follows a held control.
void NrpnSetStepEdit(bool down) {
  // The hook can only flip the button, so it is called just when the state differs; a repeated
  // press would otherwise switch step editing off again.
  if (StepEditing != down) TransportHooks().ToggleModeButton(kNrpnStepEditBtn);
}

}  // namespace

// ---- StudioMix: every value is 14-bit, completed by controller 38

void TMIDIInDevice_StudioMix::HandleMessage(TControllerMsg& msg) {
  if (msg.Status != 0xB0) return TMIDIInDevice::HandleMessage(msg);
  // Threshold 0 makes each parameter a 14-bit one, so nothing acts before controller 38 has
  // completed the value.
  const int32_t p = DecodeParamNumber(msg, 0);
  if (p == -2) return TMIDIInDevice::HandleMessage(msg);
  if (p < 0) return;
  const int32_t v = msg.Value;
  // Encoders: 500..507 become 136..143 and 1500..1507 become 144..151, with the signed value as
  // the step.
  if (p >= 500 && p <= 507) return NrpnToLinks(*this, msg, 136 + p - 500, NrpnSigned14(v), 1);
  if (p >= 1500 && p <= 1507) return NrpnToLinks(*this, msg, 144 + p - 1500, NrpnSigned14(v), 1);
  if ((p >= 2500 && p <= 2507) || p == 4502) {
    // A switch acts on its press only.
    if (v != 1) {
      msg.Result = -1;
      return;
    }
    return NrpnToLinks(*this, msg, p == 4502 ? 195 : 152 + p - 2500, 0, 2);
  }
  // Faders use the span 128..16000: 128 gives 0, 8064 gives 32768 and 16000 gives 65536, with
  // values outside clamped. Even 16383 keeps the product near 1.07 billion, within 32 bits.
  if ((p >= 3500 && p <= 3507) || p == 4503)
    return NrpnToLinks(*this, msg, p == 4503 ? 192 : 128 + p - 3500, std::clamp((v - 128) * 65536 / 15872, 0, 65536), 0);
  // The two encoders of the master section keep numbers of their own above the others.
  if (p == 4500 || p == 4501) return NrpnToLinks(*this, msg, 4289 + p - 4500, NrpnSigned14(v), 1);
  if (p < 5000 || p > 7001 || !(msg.Flags & cmCommands)) return;
  const bool press = v == 1;
  TTransportHooks& hooks = TransportHooks();
  switch (p) {
    case 5000: if (press) hooks.ToggleModeButton(kNrpnStepEditBtn); break;
    case 5001: if (press) hooks.ToggleModeButton(kNrpnBlendRecordBtn); break;
    case 5002: if (press) hooks.ToggleModeButton(kNrpnMetronomeBtn); break;
    case 5003: if (press) SelectionStep(0, -1); break;
    case 5004: if (press) SelectionStep(0, 1); break;
    case 6000: NrpnCommand(msg, 13, NrpnPress(press)); break;
    case 6001: NrpnCommand(msg, 14, NrpnPress(press)); break;
    case 6002: NrpnCommand(msg, 11, NrpnPress(press)); break;
    case 6003: if (press) NrpnCommand(msg, 10, 2); break;
    case 6004: if (press) NrpnCommand(msg, 12, 2); break;
    case 6005: NrpnCommand(msg, 15, NrpnPress(press)); break;
    case 7000: NrpnCommand(msg, 0, NrpnSigned14(v)); break;
    case 7001:
      // Seven steps either way reach 4 and 0.25; a value beyond them counts as the last one.
      hooks.SetTempoNudge(TempoNudgeOf(std::clamp(v <= 8192 ? v : v - 16384, -7, 7), 7, 7));
      break;
    // Numbers between the cases return before Result is set, so they don't count as handled.
    default: return;
  }
  msg.Result = 1;
}

// ---- PCR: parameters for the transport, plain controllers for the sliders and the wheel

void TMIDIInDevice_EdirolPCR::HandleMessage(TControllerMsg& msg) {
  if (msg.Status != 0xB0) return TMIDIInDevice::HandleMessage(msg);
  const int32_t p = DecodeParamNumber(msg, 0);
  if (p == -1) return;
  if (p >= 0) {
    if (p > 3 || !(msg.Flags & cmCommands)) return;
    const int32_t press = NrpnPress(msg.Value > 0);
    if (p == 3) NrpnSetStepEdit(msg.Value > 0);
    else NrpnCommand(msg, p == 2 ? 12 : 13 + p, press);
    msg.Result = 1;
    return;
  }
  const int32_t d2 = msg.Data2;
  if (msg.Data1 >= 17 && msg.Data1 <= 23) {
    msg.Value = d2;
    // Maps 1..127 onto 0..65536 so that the centre 64 is exactly 32768; a value of 0 would give
    // -520 and is raised to 0.
    msg.Norm = std::max(0, static_cast<int32_t>(std::lround((d2 - 1) * 65536.0 / 126)));
    msg.ValueMode = 0;
    ApplyControllerLinks(msg);
    return;
  }
  if (msg.Data1 == 119 && (msg.Flags & cmCommands)) {
    const int32_t c = d2 - 64;
    // The window is offered the wheel first, and only if it doesn't take the movement does the
    // wheel nudge the tempo.
    if (ProcessWindowTransport(0, c, msg.Flags) <= 0)
      TransportHooks().SetTempoNudge(TempoNudgeOf(c, 64, 63));
    msg.Result = 1;
    return;
  }
  TMIDIInDevice::HandleMessage(msg);
}

// ---- ReMOTE SL and BCF2000: encoders, buttons and faders by parameter range

void TMIDIInDevice_ReMOTESL::HandleMessage(TControllerMsg& msg) {
  if (msg.Status == 0xE0 && AltMode && (msg.Flags & cmCommands)) {
    // The bend is centred on 8192 and runs from -8192 to 8191, hence the two different limits
    // passed below.
    const int32_t b = msg.Data2 * 128 + msg.Data1 - 8192;
    TransportHooks().SetTempoNudge(TempoNudgeOf(b, 8192, 8191));
    msg.Result = 1;
    return;
  }
  if (msg.Status != 0xB0) return TMIDIInDevice::HandleMessage(msg);
  const int32_t p = DecodeParamNumber(msg, Threshold);
  if (p == -1) return;
  if (p >= 0) return HandleParameter(msg, p);
  // The alternate mode gives these two controllers a second pair of link numbers, 18 and 19.
  if (AltMode && (msg.Data1 == 16 || msg.Data1 == 17)) msg.Data1 += 2;
  TMIDIInDevice::HandleMessage(msg);
}

// Sorts a completed parameter by range: 128..639 go to the links, 0..16 are commands. The ranges
// from 384 and from 512 both land on numbers from 188 up, so a 7-bit and a 14-bit fader at the
// same offset reach the same link.
void TMIDIInDevice_ReMOTESL::HandleParameter(TControllerMsg& msg, int32_t p) {
  const int32_t v = msg.Value;
  if (p >= 128 && p <= 255) {
    // Accelerated: the further from the centre, the larger the step.
    const int32_t d = v - 64;
    // Value 65 is one off the centre and steps by 1/96; value 73 is nine off and steps by 3/96.
    // The direction travels separately as -1, 0 or 1.
    msg.Step = static_cast<float>((std::abs(d) < 2 ? 1.0 : std::sqrt(std::abs(d))) / 96);
    return NrpnToLinks(*this, msg, p, (d > 0) - (d < 0), 1);
  }
  if (p >= 256 && p <= 383) return NrpnToLinks(*this, msg, p - 78, v * 65536, 2);
  if (p >= 384 && p <= 511)
    return NrpnToLinks(*this, msg, p - 196, std::max(0, static_cast<int32_t>(std::lround((v - 1) * 65536.0 / 126))), 0);
  if (p >= 512 && p <= 639)
    return NrpnToLinks(*this, msg, p - 324, static_cast<int32_t>(std::lround(v * 65536.0 / 16383)), 0);
  if (p > 16 || !(msg.Flags & cmCommands)) return;
  TTransportHooks& hooks = TransportHooks();
  const bool windows = msg.Flags & cmWindows;
  switch (p) {
    case 0:
    case 1:
      // In the alternate mode the tempo is halved or doubled while the button is held and returns
      // to 1.0 on release.
      if (AltMode) hooks.SetTempoNudge(v == 0 ? 1.0 : p == 0 ? 0.5 : 2.0);
      else NrpnCommand(msg, 13 + p, NrpnPress(v > 0));
      break;
    case 2: NrpnCommand(msg, 11, 1); break;
    case 3: NrpnCommand(msg, 10, 1); break;
    case 4: NrpnCommand(msg, 15, 1); break;
    case 5: NrpnCommand(msg, 12, 1); break;
    case 6: hooks.ToggleModeButton(kNrpnBlendRecordBtn); break;
    case 7: hooks.ToggleModeButton(kNrpnLoopRecordBtn); break;
    case 8: hooks.ToggleModeButton(kNrpnMetronomeBtn); break;
    case 9: hooks.ToggleModeButton(kNrpnStepEditBtn); break;
    case 10: NrpnCommand(msg, 20 + AltMode, 1); break;
    // Storing the comparison keeps AltMode at 0 or 1, which the sums 20 + AltMode and 33 + AltMode
    // rely on to pick the neighbouring command.
    case 11: AltMode = v > 0; break;
    case 12:
    case 13:
    case 14:
      if (!windows) break;
      // For 13 the window comes first; the selection moves only if the window leaves the step
      // alone.
      if (p == 13 && ProcessWindowTransport(7, v - 64, msg.Flags) > 0) break;
      SelectionStep(p - 12, v - 64);
      break;
    case 15:
      // The selection's start on press, its end on release.
      if (windows) MarkSelectionAtEditPosition(v == 0);
      break;
    case 16: NrpnCommand(msg, 33 + AltMode, 1); break;
    default: break;
  }
  msg.Result = 1;
}

// ---- MS-20: every parameter is a switch whose number tells its state

void TMIDIInDevice_MS20::HandleMessage(TControllerMsg& msg) {
  if (msg.Status != 0xB0) return TMIDIInDevice::HandleMessage(msg);
  const int32_t p = DecodeParamNumber(msg, 2147483647);
  if (p == -2) return TMIDIInDevice::HandleMessage(msg);
  if (p < 0) return;
  // The low seven bits pick the control and the rest its state: 515 is 4 * 128 + 3, so controller
  // 131 goes to 65536, while 3 sends the same controller to 0.
  NrpnToLinks(*this, msg, 128 + (p & 127), p / 128 == 4 ? 65536 : 0, 0);
}

}  // namespace kw
