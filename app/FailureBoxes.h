#pragma once

#include "analysis/ScanSink.h"
#include "platform/Dialogs.h"

#include <QString>
#include <cstdint>
#include <string_view>

namespace vastrel::app {

// The window's listener for the failures of one run: the first folders that
// fail get a critical box titled "subGetDir" with the system's text and the
// path concerned, at most one per folder for its entries (and its closing)
// and one for its subfolders that cannot be opened. After the third box of a
// run, further failures raise none. Every folder that could not be read and
// got no box, for either reason, is counted, so that the run's end can sum
// them up once. Denied, vanished and unsearchable folders never raise a box
// (the run's end tells them apart).
class FailureBoxes final : public analysis::ScanSink {
public:
    // How many boxes one run may raise.
    static constexpr int MaxBoxes = 3;

    // `dialogs` must outlive the listener.
    explicit FailureBoxes(platform::Dialogs &dialogs);

    void failed(const analysis::WalkFailure &failure) override;

    // Folders that could not be read and got no box since MaxBoxes were shown.
    std::uint64_t foldersWithoutBox() const { return m_withoutBox; }

    // What the status bar and the Space-used box's tooltip say at the end of
    // a run whose failures raised no box for `folders` folders: "N more
    // folders could not be read"; empty for none.
    static QString moreFoldersNote(std::uint64_t folders);
    // A failure's description as its box shows it: the system's text, then
    // after ": " the path of the folder or file concerned, shown as every name
    // is (control characters made visible, set apart from the program's text
    // where it could reorder it). The bytes of the disk are decoded losslessly.
    static QString boxText(std::string_view error);

private:
    platform::Dialogs &m_dialogs;
    int m_boxes = 0;
    std::uint64_t m_withoutBox = 0;
};

} // namespace vastrel::app
