// The hosting application's device (output kind 2): inside a host, the mixer tracks write
// into the host's output pairs. The host's audio calls point the tracks at its buffers for
// each block; tracks sharing a pair are summed as for the multi-channel driver.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

// The host device for the output list (only when hosted), under "-Plugin devices".
void ListPluginDevice();
// Fills the mixer's output selector with the host's pairs; "Couldn't link to the plugin."
// outside a host.
bool OpenPluginDevice(std::string& errorText);
void ClosePluginDevice();
// The buffer length follows the host's blocks (never below 256), then the tracks' mapping.
void MapPluginOutputs();
void MapPluginTracks();
void StartPluginDevice();
void StopPluginDevice();

// The write hooks: one host buffer per channel, or one interleaved buffer per pair.
void WritePluginOutput(int32_t track);
void WritePluginOutputInterleaved(int32_t track);

// A host block begins (under the mixer lock): the mapped tracks point at the host's buffers,
// and the frames of the block in every pair below ports are zeroed, whatever plays. Only
// pairs below ports are touched.
void ConnectHostOutputs(float** buffers, int32_t frames, int32_t ports, bool interleaved);
// The block ended: no track writes into the host's buffers any more.
void DisconnectHostOutputs();

}  // namespace kw
