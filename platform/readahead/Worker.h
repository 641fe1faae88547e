#pragma once

#include "platform/readahead/Run.h"

#include <memory>

namespace vastrel::platform::readahead {

// A reader's work on a walk, until the walk is over.
void workerMain(std::shared_ptr<Run> run);

} // namespace vastrel::platform::readahead
