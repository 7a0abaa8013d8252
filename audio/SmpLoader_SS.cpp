/*
 * Both functions return -1 at once and read or change no argument.
 */
#include "audio/SmpLoader_SS.h"

namespace kw {

int RenderSynthRiff(const std::string&, TWAVSample&, TSynthRiffRequest&) { return -1; }

int RenderDrumPatch(const std::string&, TWAVSample&, const int32_t, const float[5]) { return -1; }

}  // namespace kw
