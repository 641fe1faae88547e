#pragma once

// Stand-ins for the services of a walk: a sink that records its calls, an
// event pump that counts yields and acts at chosen ones, the live option a
// test can change; and a walk made of them over any listing, with the run's
// tally.

#include "analysis/DirectoryScan.h"
#include "analysis/ScanSink.h"
#include "analysis/WalkTally.h"
#include "platform/EventPump.h"
#include "support/Failure.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vastrel::tests {

using analysis::Lost;
using analysis::NodeId;
using analysis::NotEntered;

// Records every sink call; node ids count up from 1 (0 is left for the root a
// test passes in). paths[n] is node n's path below the root, joined by "/".
class RecordingSink final : public analysis::ScanSink {
public:
    enum class Kind { Directory, File, NotEntered, Done };
    struct Call {
        Kind kind;
        NodeId node; // the new node, or the node the call is about
        std::string path;
        std::uint64_t size = 0;
        NotEntered why = NotEntered::Failed;
    };

    // A failure as the walk told it.
    struct Failure {
        std::string text;
        std::string path; // of its folder's node
        Lost lost;
        NotEntered why;
        bool firstOfFolder;
        bool repeated;
    };

    std::vector<Call> calls;
    std::vector<Failure> failures;
    std::vector<std::string> paths{""};
    std::string failFileNamed; // addFile of this name throws

    NodeId addDirectory(NodeId parent, std::string_view name) override
    {
        return add(Kind::Directory, parent, name, 0);
    }
    NodeId addFile(NodeId parent, std::string_view name, std::uint64_t size) override
    {
        if (!failFileNamed.empty() && name == failFileNamed)
            throw support::Failure("Out of memory");
        return add(Kind::File, parent, name, size);
    }
    void notEntered(NodeId node, NotEntered why) override
    {
        calls.push_back({Kind::NotEntered, node, pathOf(node), 0, why});
    }
    void directoryDone(NodeId node) override { calls.push_back({Kind::Done, node, pathOf(node)}); }
    void failed(const analysis::WalkFailure &failure) override
    {
        failures.push_back({std::string(failure.error), pathOf(failure.node), failure.lost,
                            failure.why, failure.firstOfFolder, failure.repeated});
    }

    // The failures that are no expected reason and were not told before for
    // the same folder: those the window gives a box (up to its limit).
    std::vector<Failure> faults() const
    {
        std::vector<Failure> result;
        for (const Failure &failure : failures)
            if (!failure.repeated &&
                (failure.why == NotEntered::Failed || failure.lost == Lost::Nothing))
                result.push_back(failure);
        return result;
    }

    // The calls of one kind, in order.
    std::vector<Call> only(Kind kind) const
    {
        std::vector<Call> result;
        for (const Call &call : calls)
            if (call.kind == kind)
                result.push_back(call);
        return result;
    }

private:
    std::string pathOf(NodeId node) const
    {
        return node < paths.size() ? paths[node] : std::string("<none>");
    }
    NodeId add(Kind kind, NodeId parent, std::string_view name, std::uint64_t size)
    {
        if (parent >= paths.size())
            throw support::Failure("No node for the parent");
        const std::string path = (parent == 0 ? "" : paths[parent] + "/") + std::string(name);
        paths.push_back(path);
        const NodeId node = NodeId(paths.size() - 1);
        calls.push_back({kind, node, path, size});
        return node;
    }
};

// Counts yields; `action`, when set, runs inside each yield with its 1-based number.
class ScriptedPump final : public platform::EventPump {
public:
    long count = 0;
    std::function<void(long)> action;
    void yield() override
    {
        ++count;
        if (action)
            action(count);
    }
};

// The live option; counts how often it was read and on.
class ScriptedControls final : public analysis::ScanControls {
public:
    bool interrupt = true;
    mutable long interruptReads = 0;
    mutable long interruptOn = 0;

    bool interruptible() const override
    {
        ++interruptReads;
        interruptOn += interrupt ? 1 : 0;
        return interrupt;
    }
};

// The figures of a walk as a test reads them, from the run's tally, and
// the flags it sets: the stop and whether a tree is built.
class WalkState {
public:
    std::int64_t fileCount() const { return std::int64_t(m_tally.figures().entries); }
    support::UInt128 totalBytes() const { return m_tally.figures().usedBytes; }
    std::int64_t unreadableDirs() const
    {
        return std::int64_t(m_tally.figures().unreadableFolders);
    }
    // The unused bytes at candidate i (1 to 6) of the window's six.
    support::UInt128 unused(int i) const
    {
        return m_tally.figures().unused.unused(std::size_t(i - 1));
    }
    const analysis::WalkFigures &figures() const { return m_tally.figures(); }
    void clearCounts() { m_tally = analysis::WalkTally(analysis::windowCandidates()); }

    bool stopRequested() const { return m_stop; }
    void setStopRequested(bool on) { m_stop = on; }
    bool makeTree() const { return m_makeTree; }
    void setMakeTree(bool on) { m_makeTree = on; }

    analysis::WalkTally &tally() { return m_tally; }
    const bool &stopFlag() const { return m_stop; }

private:
    analysis::WalkTally m_tally{analysis::windowCandidates()};
    bool m_stop = false;
    bool m_makeTree = true;
};

// One walk over `Listing` with the stand-ins above (or another event pump,
// `Pump`) and the run's tally. The tree is on: nodes hang below node 0, which
// the sink leaves for the root; with it off the sink still hears every step.
template <class Listing, class Pump = ScriptedPump> struct ScanWalk {
    Listing listing;
    Pump pump;
    ScriptedControls controls;
    RecordingSink sink;
    WalkState state;

    // `listingArguments` make the listing.
    template <class... Arguments>
    explicit ScanWalk(Arguments &&...listingArguments)
        : listing(std::forward<Arguments>(listingArguments)...)
    {
    }
    // Walks `top`, from node 0 when the tree is on.
    void run(const std::string &top)
    {
        const bool tree = state.makeTree();
        analysis::DirectoryScan scan(listing, pump, controls, tree ? &sink : nullptr,
                                     {&state.tally(), tree ? nullptr : &sink}, state.stopFlag());
        scan.run(top, tree ? 0 : analysis::NoNode);
    }
    // The paths of the nodes added (directories and files), in order.
    std::vector<std::string> nodePaths() const
    {
        std::vector<std::string> result;
        for (const auto &call : sink.calls)
            if (call.kind == RecordingSink::Kind::Directory ||
                call.kind == RecordingSink::Kind::File)
                result.push_back(call.path);
        return result;
    }
};

} // namespace vastrel::tests
