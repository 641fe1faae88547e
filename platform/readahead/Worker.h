#pragma once

#include "platform/readahead/ReadBuffers.h"
#include "platform/readahead/Run.h"

#include <memory>
#include <mutex>

namespace vastrel::platform::readahead {

// A reader's work on a walk, until the walk is over.
void workerMain(std::shared_ptr<Run> run);

// The walk reads on its own thread, a run with no reader: reads the directory
// or the chunk the walk waits for (the run's hurried job), and nothing else,
// with `buffers`, and hands it over. `lock` holds the run's lock, and holds
// it again on return; it is let go during the system calls. False when there
// was nothing hurried to read.
bool readHurried(Run &run, ReadBuffers &buffers, Lock &lock);

} // namespace vastrel::platform::readahead
