#include "core/MsgForm.h"

namespace kw {

std::string DontShowAgainKey;

}  // namespace kw
