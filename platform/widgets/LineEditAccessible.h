#pragma once

#include <QAccessibleWidget>

class QLineEdit;

namespace vastrel::platform {

// Installs, once per process, the accessible-interface factory that gives
// every single-line box (QLineEdit) the interface below. QAccessible asks the
// newest factory first, so this one wins over Qt's own. A box made earlier
// gets it as well, as long as no screen reader has asked about it before.
void installLineEditAccessibility();

// What a screen reader sees of a single-line box: what Qt 6.4's own
// interface shows (role, name, states, text, cursor and selection), with two
// of its faults mended.
// - Qt tells the text attributes of each character as a run of no
//   characters; Orca joins such runs into the text it speaks and so ends it
//   one character early ("264,212 M selected"). Here the whole text is one
//   run, without attributes.
// - Asked for the word or sentence at the text's end, Qt looks for the next
//   boundary past the end for ever, and the program freezes. Here the end
//   reads as the word or sentence of the last character.
// A screen reader cannot change the text: a box of this program is read,
// not filled in, and only its keys decide what may be typed there.
class LineEditAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit LineEditAccessible(QLineEdit *box);

    QLineEdit *box() const;

    // QAccessibleInterface: the box's text is its value.
    QString text(QAccessible::Text kind) const override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleTextInterface, in characters of the text (none while the
    // box hides what it holds, as a password box does).
    void selection(int index, int *start, int *end) const override;
    int selectionCount() const override;
    void addSelection(int start, int end) override;
    void removeSelection(int index) override;
    void setSelection(int index, int start, int end) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int start, int end) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *start,
                             int *end) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *start,
                            int *end) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *start,
                         int *end) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int start, int end) override;
    // One run over the whole text, without attributes; outside the text, none.
    QString attributes(int offset, int *start, int *end) const override;

private:
    // The text a screen reader may read: all of it, or nothing while hidden.
    QString readable() const;
    // `offset` as Qt's text reading takes it: the cursor for -2 (Qt's "at
    // the cursor"), the last character for the text's end where the
    // boundary is a word or sentence; -1 outside the text.
    int readableOffset(int offset, QAccessible::TextBoundaryType type) const;
};

} // namespace vastrel::platform
