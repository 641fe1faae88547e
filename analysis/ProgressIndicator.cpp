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
    const QString count = m_format.format(state.FileCount, u"#,##0");
    if (minimised && state.Analyzing)
        result.caption += QStringLiteral(" - ") + count + QStringLiteral(" files");
    else
        result.countText = count;

    // One of the five frames, each equally likely.
    if (state.Analyzing)
        state.AniFrame = std::uniform_int_distribution<int>(1, 5)(m_random);
    else
        state.AniFrame = 1;
    result.frame = state.AniFrame;
    return result;
}

} // namespace vastrel::analysis
