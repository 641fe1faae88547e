/*
 * Builds one tick of the progress display from the run state, and writes the chosen animation
 * frame back into that state.
 */
#include "analysis/ProgressIndicator.h"

namespace vastrel::analysis {

ProgressIndicator::ProgressIndicator(const support::NumberFormat &format, QString productName,
                                     std::uint32_t seed)
    : m_format(format), m_productName(std::move(productName)), m_random(seed)
{
}

ProgressTick ProgressIndicator::tick(RunState &state, bool minimised)
{
    ProgressTick result;
    result.caption = m_productName;
    const QString count = m_format.format(state.fileCount(), u"#,##0");
    // Only when minimised during a run does the count go into the caption; countText then stays
    // unset.
    if (minimised && state.analyzing())
        result.caption += QStringLiteral(" - ") + count + QStringLiteral(" files");
    else
        result.countText = count;

    // One of the five frames, each equally likely.
    state.setAniFrame(state.analyzing() ? std::uniform_int_distribution<int>(1, 5)(m_random) : 1);
    result.frame = state.aniFrame();
    return result;
}

} // namespace vastrel::analysis
