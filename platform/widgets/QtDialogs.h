#pragma once

#include "platform/Dialogs.h"

#include <QPointer>
#include <QWidget>

namespace vastrel::platform {

// Message boxes as QMessageBox, modal over the given window. Texts and titles
// are shown as plain text, never as markup, since they may hold names read
// from the disk.
class QtDialogs : public Dialogs {
public:
    // Boxes open over `parent` (may be null: then they are top-level).
    explicit QtDialogs(QWidget *parent = nullptr);
    // Later boxes open over `parent`: for a window made after its dialogs.
    void setParentWindow(QWidget *parent) { m_parent = parent; }

    // A critical icon and an OK button; Enter, Escape and closing all close it.
    void critical(const QString &text, const QString &title) override;
    // A question icon with Yes, No and Cancel; Enter answers Yes (the default),
    // Escape and closing the box answer Cancel.
    Answer question(const QString &text, const QString &title) override;

private:
    QPointer<QWidget> m_parent;
};

} // namespace vastrel::platform
