#include "engine/PublicChannel.h"

#include "song/SSGrid.h"

namespace kw {

TPublicChannel::TPublicChannel() : StepGrid(std::make_unique<TSSGrid>(this)) {}

TPublicChannel::~TPublicChannel() = default;

}  // namespace kw
