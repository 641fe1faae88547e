#pragma once

// Stand-ins for the services of a walk: a sink that records its calls, an
// event pump that counts yields and acts at chosen ones, the live option a
// test can change; and a walk made of them over any listing.

#include "analysis/DirectoryScan.h"
#include "analysis/RunState.h"
#include "analysis/ScanSink.h"
#include "platform/EventPump.h"
#include "support/Failure.h"
#include "tests/doubles/ScriptedDialogs.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vastrel::tests {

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

    std::vector<Call> calls;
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

// One walk over `Listing` with the stand-ins above (or another event pump,
// `Pump`), for drive 1 of two (so that a walk for drive 2 must leave drive
// 1's totals at 0). The tree is on: nodes hang below node 0, which the sink
// leaves for the root.
template <class Listing, class Pump = ScriptedPump> struct ScanWalk {
    Listing listing;
    Pump pump;
    ScriptedDialogs dialogs;
    ScriptedControls controls;
    RecordingSink sink;
    analysis::RunState state;
    analysis::DirectoryScan scan{listing, pump, dialogs, controls, sink, state};

    // `listingArguments` make the listing.
    template <class... Arguments>
    explicit ScanWalk(Arguments &&...listingArguments)
        : listing(std::forward<Arguments>(listingArguments)...)
    {
        state.unused().create(2);
    }
    // Walks `top` for `drive`, from node 0 when the tree is on.
    void run(const std::string &top, int drive = 1)
    {
        scan.run(top, state.makeTree() ? 0 : analysis::NoNode, drive);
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
