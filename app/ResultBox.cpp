/*
 * Keeps a line edit's background equal to its button face in the Active, Inactive and Disabled
 * groups, rechecking after each palette change.
 */
#include "app/ResultBox.h"

#include <QEvent>

namespace vastrel::app {

ResultBox::ResultBox(QWidget *parent) : QLineEdit(parent)
{
    followPalette();
}

void ResultBox::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        followPalette();
}

void ResultBox::followPalette()
{
    QPalette colours = palette();
    bool changed = false;
    // Copies each group's button colour to its base only where the two differ, so a palette that
    // already matches is never set again.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor face = colours.color(group, QPalette::Button);
        if (colours.color(group, QPalette::Base) != face) {
            colours.setColor(group, QPalette::Base, face);
            changed = true;
        }
    }
    // Setting the palette raises another change, which then finds nothing to do.
    if (changed)
        setPalette(colours);
}

} // namespace vastrel::app
