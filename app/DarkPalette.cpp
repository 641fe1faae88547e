#include "app/DarkPalette.h"

namespace vastrel::app {

QPalette darkPalette()
{
    const QColor window(0x35, 0x37, 0x3a);
    const QColor base(0x26, 0x28, 0x2b);
    const QColor text(0xe8, 0xe8, 0xe8);
    const QColor faded(0x86, 0x89, 0x8d);
    const QColor highlight(0x2f, 0x74, 0xc0);

    // The shading roles keep their order from light to dark (Light above
    // Button above Dark above Shadow), so sunken panels and frames still look sunken.
    QPalette palette(text, window, QColor(0x50, 0x53, 0x57), QColor(0x1d, 0x1e, 0x20),
                     QColor(0x2a, 0x2c, 0x2f), text, QColor(0xff, 0xff, 0xff), base, window);
    palette.setColor(QPalette::Midlight, QColor(0x43, 0x45, 0x49));
    palette.setColor(QPalette::Shadow, QColor(0x12, 0x13, 0x14));
    palette.setColor(QPalette::AlternateBase, QColor(0x2d, 0x2f, 0x33));
    palette.setColor(QPalette::ToolTipBase, QColor(0x20, 0x21, 0x24));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, faded);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, QColor(0xff, 0xff, 0xff));
    palette.setColor(QPalette::Link, QColor(0x6c, 0xae, 0xf5));
    palette.setColor(QPalette::LinkVisited, QColor(0xb0, 0x8c, 0xe8));

    // Faded text: clearly dimmer than the normal text, still readable on the
    // list background; a faded selected item keeps a readable text.
    for (const auto role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText})
        palette.setColor(QPalette::Disabled, role, faded);
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, QColor(0xb4, 0xb8, 0xbe));
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x3c, 0x4e, 0x63));
    palette.setColor(QPalette::Disabled, QPalette::Base, window);
    palette.setColor(QPalette::Disabled, QPalette::Light, window);
    return palette;
}

} // namespace vastrel::app
