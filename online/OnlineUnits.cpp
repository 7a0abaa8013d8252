#include "online/OnlineUnits.h"

#include <iterator>

namespace kw {

namespace {

const TUnitInitRow kOnlineRows[] = {
    {30, "NewsDownloader", nullptr, nullptr},
};

}  // namespace

TUnitRows OnlineUnitRows() { return {kOnlineRows, static_cast<int>(std::size(kOnlineRows))}; }

}  // namespace kw
