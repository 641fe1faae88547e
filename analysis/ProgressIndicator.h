#pragma once

#include "analysis/RunState.h"
#include "support/NumberFormat.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <random>

namespace vastrel::analysis {

// What one tick of the progress display writes on the window.
struct ProgressTick {
    QString caption;                  // the window caption: "Vastrel" or "Vastrel - 12,345 files"
    std::optional<QString> countText; // the file-count box's new text; none while the count
                                      // is in the minimised window's caption
    int frame = 1;                    // the About animation frame to show, 1 to 5
};

// The progress display's tick without widgets: from the run state and whether
// the window is minimised it decides the caption, the file-count text and the
// About animation frame. During a run the frame is drawn at random, evenly
// among the five; idle it is 1. The generator starts from the same seed at
// every start, so its sequence is the same each time.
class ProgressIndicator {
public:
    // `productName` is the window's own caption ("Vastrel").
    ProgressIndicator(const support::NumberFormat &format, QString productName,
                      std::uint32_t seed = 1);

    // One tick: also stores the chosen frame in the state.
    ProgressTick tick(RunState &state, bool minimised);

private:
    const support::NumberFormat &m_format;
    QString m_productName;
    std::minstd_rand m_random;
};

} // namespace vastrel::analysis
