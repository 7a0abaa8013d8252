// Whether a JACK server answers, asked without the JACK library. Every JACK client this
// program opens (the multi-channel driver, the MIDI ports over JACK, RtAudio's JACK devices)
// asks first: the library's first client open starts a message thread whose start-up wait
// gives up after about a second and then frees the thread's object while the thread is
// still to run, so a busy machine crashes in that thread. Asking the server's socket first
// keeps the library out of it when there is no server, which on most machines is always.
#pragma once

#include <string>

namespace kw {

// The socket a JACK server of the JACK 2 library listens on for the server name the library
// would use (JackServerName aside): JACK_DEFAULT_SERVER, else "default".
std::string JackServerSocketPath();
// True when a JACK server accepts a connection on that socket, or when the JACK library in
// use is not JACK 2's (PipeWire's serves the same calls without that socket): its own open
// then says whether a server is there.
bool JackServerAnswers();

}  // namespace kw
