#pragma once

#include <mutex>

namespace vastrel::platform::readahead {

// The run's lock, held. What may only be read or changed under it takes the
// lock as proof: a `const Lock &` where it stays held throughout, a `Lock &`
// where the function lets it go and takes it back.
using Lock = std::unique_lock<std::mutex>;

} // namespace vastrel::platform::readahead
