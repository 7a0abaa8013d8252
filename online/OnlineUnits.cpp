#include "online/OnlineUnits.h"

#include <iterator>

#include "online/NewsThread.h"

namespace kw {

namespace {

// Every news thread is stopped and freed before the program unloads.
void FinalizeNewsDownloader() { PurgeNewsThreads(false); }

const TUnitInitRow kOnlineRows[] = {
    {30, "NewsDownloader", nullptr, FinalizeNewsDownloader},
};

}  // namespace

TUnitRows OnlineUnitRows() { return {kOnlineRows, static_cast<int>(std::size(kOnlineRows))}; }

}  // namespace kw
