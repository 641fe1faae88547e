#pragma once

#include "platform/LinuxDirentRecords.h"

#include <vector>

namespace vastrel::platform::readahead {

// What a reader keeps from one directory to the next, each made once: the
// buffer getdents64 fills, and the descriptors it is closing (swapped with
// the run's, so that neither list is made anew each time). A reader thread
// has its own on its stack, so its records buffer is never wanted for
// memory; a walk that reads on its own thread keeps one across walks.
struct ReadBuffers {
    char dents[records::BufferSize];
    std::vector<int> closing;
};

} // namespace vastrel::platform::readahead
