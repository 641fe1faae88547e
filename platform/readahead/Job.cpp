#include "platform/readahead/Job.h"

namespace vastrel::platform::readahead {

using namespace dircalls;

Job::~Job()
{
    // Ancestors that go with this job go one after another, not nested, so a
    // chain of any depth fits on the stack.
    JobRef up = std::move(parent);
    while (up && up.use_count() == 1) {
        JobRef next = std::move(up->parent);
        up.reset();
        up = std::move(next);
    }
}

std::string pathOf(const Job &job, std::string_view leaf)
{
    std::vector<std::string_view> names;
    std::size_t bytes = leaf.size();
    if (!leaf.empty())
        names.push_back(leaf);
    const Job *at = &job;
    for (; at && bytes <= MaxPathText; at = at->parent.get()) {
        names.push_back(at->name);
        bytes += at->name.size() + 1;
    }
    return joinPath(names, at != nullptr);
}

} // namespace vastrel::platform::readahead
