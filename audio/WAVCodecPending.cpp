// Stand-in for the conversion through the system's codecs (compressed and other WAV data
// formats), which is not in the tree yet: every such conversion fails as it does when no
// codec handles the format, and the reader reports the data as not convertible.
#include "audio/WAVFiles.h"

namespace kw {

int ACMConvert(const void* source, void*& destination, int64_t sourceBytes, const TWaveFormatEx* destFormat,
               const TWaveFormatEx* sourceFormat, int64_t& destBytes, TWAVSample* context) {
  destination = nullptr;
  destBytes = 0;
  return 1;  // the stream cannot be opened
}

bool ACMSuggestPCMFormat(const TWaveFormatEx* format, TWaveFormatExtensible& suggested) { return false; }

}  // namespace kw
