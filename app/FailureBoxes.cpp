/*
 * Decides for each failure of a run whether it raises a critical box or is only counted. Expected
 * failures are ignored. A failure that is not repeated gets a box while fewer than MaxBoxes were
 * shown. Any other failure counts toward foldersWithoutBox only when it loses something and is the
 * first of its folder.
 */
#include "app/FailureBoxes.h"

#include "support/DisplayName.h"

namespace vastrel::app {

FailureBoxes::FailureBoxes(platform::Dialogs &dialogs) : m_dialogs(dialogs) {}

void FailureBoxes::failed(const analysis::WalkFailure &failure)
{
    if (failure.expected())
        return;
    if (!failure.repeated && m_boxes < MaxBoxes) {
        ++m_boxes;
        m_dialogs.critical(boxText(failure.error), QStringLiteral("subGetDir"));
    } else if (failure.lost != analysis::Lost::Nothing && failure.firstOfFolder) {
        ++m_withoutBox;
    }
}

QString FailureBoxes::moreFoldersNote(std::uint64_t folders)
{
    if (folders == 0)
        return {};
    if (folders == 1)
        return QStringLiteral("1 more folder could not be read");
    return QStringLiteral("%1 more folders could not be read").arg(folders);
}

QString FailureBoxes::boxText(std::string_view error)
{
    // Splits at the first ": ", so a path holding ": " stays whole on the right. Text without one
    // is shown entirely through displayName.
    const auto colon = error.find(": ");
    if (colon == std::string_view::npos)
        return support::displayName(error);
    return support::displayName(error.substr(0, colon)) + QStringLiteral(": ") +
           support::shownName(error.substr(colon + 2));
}

} // namespace vastrel::app
