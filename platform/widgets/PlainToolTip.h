#pragma once

#include <QString>
#include <QTextDocument>

namespace vastrel::platform {

// A tooltip text that shows exactly as `text` reads. Qt takes a tooltip that
// looks like markup for rich text, so such a text (a mount point or label may
// hold "<b>") is escaped and kept on its lines; any other text stays as it is.
inline QString plainToolTip(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

} // namespace vastrel::platform
