/*
 * Gives each QLineEdit, except a spin box's inner box, an accessible interface through a factory
 * that is installed with QAccessible only once. All text reading goes through readable(): it is
 * empty while the box hides its text, so character counts, offsets, ranges and character
 * rectangles all see no characters then. Offsets from the screen reader are checked against
 * characterCount() before Qt's own boundary search in QAccessibleTextInterface gets them.
 * Selection and cursor calls act on the box directly, and only index 0 names a selection, since a
 * box holds at most one.
 */
#include "platform/widgets/LineEditAccessible.h"

#include <QFontMetrics>
#include <QLineEdit>

namespace vastrel::platform {

namespace {

// For any other key or object this returns null, so QAccessible asks the next factory instead.
QAccessibleInterface *lineEditFactory(const QString &key, QObject *object)
{
    // A spin box's own box is read through the spin box, as Qt does.
    if (key == QLatin1String("QLineEdit") &&
        object->objectName() != QLatin1String("qt_spinbox_lineedit")) {
        if (auto *box = qobject_cast<QLineEdit *>(object))
            return new LineEditAccessible(box);
    }
    return nullptr;
}

bool hidesText(const QLineEdit *box)
{
    // Password, NoEcho and PasswordEchoOnEdit all count as hiding, so the last one hides its text
    // even while it is being typed.
    return box->echoMode() != QLineEdit::Normal;
}

} // namespace

void installLineEditAccessibility()
{
    // A function-local static is initialized once, even when the first calls come from several
    // threads, so repeated calls never install the factory twice.
    static const bool installed = [] {
        QAccessible::installFactory(lineEditFactory);
        return true;
    }();
    (void)installed;
}

LineEditAccessible::LineEditAccessible(QLineEdit *box)
    : QAccessibleWidget(box, QAccessible::EditableText)
{
}

QLineEdit *LineEditAccessible::box() const
{
    // Null when object() is null, so every caller checks the result before using it.
    return qobject_cast<QLineEdit *>(object());
}

QString LineEditAccessible::text(QAccessible::Text kind) const
{
    const QLineEdit *edit = box();
    QString found;
    // A password box reads as one asterisk per character ("abc" reads "***"). NoEcho leaves this
    // empty, so the base class answers instead.
    if (kind == QAccessible::Value && edit) {
        if (!hidesText(edit))
            found = edit->text();
        else if (edit->echoMode() != QLineEdit::NoEcho)
            found = QString(edit->text().size(), QLatin1Char('*'));
    }
    // Any kind still empty falls back on QAccessibleWidget; only if that is empty too does a
    // Description become the placeholder.
    if (found.isEmpty())
        found = QAccessibleWidget::text(kind);
    if (found.isEmpty() && kind == QAccessible::Description && edit)
        found = edit->placeholderText();
    return found;
}

QAccessible::State LineEditAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    if (const QLineEdit *edit = box()) {
        // Read-only and editable are set so that exactly one of them is on.
        if (edit->isReadOnly())
            state.readOnly = true;
        else
            state.editable = true;
        state.passwordEdit = hidesText(edit);
        state.selectableText = true;
    }
    return state;
}

void *LineEditAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // Every other interface type is left to the base class.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString LineEditAccessible::readable() const
{
    const QLineEdit *edit = box();
    return edit && !hidesText(edit) ? edit->text() : QString();
}

void LineEditAccessible::selection(int index, int *start, int *end) const
{
    *start = *end = 0;
    const QLineEdit *edit = box();
    // Any index but 0, or no selection, leaves both ends at 0.
    if (index != 0 || !edit || !edit->hasSelectedText())
        return;
    *start = edit->selectionStart();
    *end = edit->selectionEnd();
}

int LineEditAccessible::selectionCount() const
{
    const QLineEdit *edit = box();
    return edit && edit->hasSelectedText() ? 1 : 0;
}

void LineEditAccessible::addSelection(int start, int end)
{
    // The box keeps a single selection, so adding one replaces the current one.
    setSelection(0, start, end);
}

void LineEditAccessible::removeSelection(int index)
{
    if (QLineEdit *edit = box(); edit && index == 0)
        edit->deselect();
}

void LineEditAccessible::setSelection(int index, int start, int end)
{
    // QLineEdit takes a start and a length: start 2, end 5 selects 3 characters.
    if (QLineEdit *edit = box(); edit && index == 0)
        edit->setSelection(start, end - start);
}

int LineEditAccessible::cursorPosition() const
{
    const QLineEdit *edit = box();
    return edit ? edit->cursorPosition() : 0;
}

void LineEditAccessible::setCursorPosition(int position)
{
    if (QLineEdit *edit = box())
        edit->setCursorPosition(position);
}

QString LineEditAccessible::text(int start, int end) const
{
    const QString all = readable();
    // QString::mid stops at the text's end: on "abc", start 1 and end 10 give "bc", while start 4
    // gives nothing.
    if (start < 0 || end < start || start > all.size())
        return {};
    return all.mid(start, end - start);
}

int LineEditAccessible::readableOffset(int offset, QAccessible::TextBoundaryType type) const
{
    const int count = characterCount();
    if (offset == -2)
        offset = cursorPosition();
    if (offset < 0 || offset > count)
        return -1;
    // On "abc", offset 3 with a word boundary becomes 2 and reads the last word; other boundaries
    // keep 3.
    if (offset == count && count > 0 &&
        (type == QAccessible::WordBoundary || type == QAccessible::SentenceBoundary))
        return count - 1;
    return offset;
}

QString LineEditAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType type,
                                             int *start, int *end) const
{
    *start = *end = -1;
    const int at = offset == -2 ? cursorPosition() : offset;
    // The end itself is accepted here, since text lies before it.
    if (at < 0 || at > characterCount())
        return {};
    return QAccessibleTextInterface::textBeforeOffset(at, type, start, end);
}

QString LineEditAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType type,
                                            int *start, int *end) const
{
    *start = *end = -1;
    const int count = characterCount();
    const int at = offset == -2 ? cursorPosition() : offset;
    // Nothing follows the end.
    if (at < 0 || at >= count)
        return {};
    return QAccessibleTextInterface::textAfterOffset(at, type, start, end);
}

QString LineEditAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType type, int *start,
                                         int *end) const
{
    *start = *end = -1;
    const int at = readableOffset(offset, type);
    if (at < 0)
        return {};
    // Qt's search only gets offsets inside the text, or the end for boundaries other than word and
    // sentence.
    return QAccessibleTextInterface::textAtOffset(at, type, start, end);
}

int LineEditAccessible::characterCount() const
{
    return int(readable().size());
}

QRect LineEditAccessible::characterRect(int offset) const
{
    const QLineEdit *edit = box();
    // The offset comes from the screen reader: one past it is worked out only
    // for an offset inside the text.
    if (!edit || offset < 0 || offset >= characterCount())
        return {};
    const QString character = text(offset, offset + 1);
    // Qt tells where the cursor stands, in the middle of the rectangle it
    // gives; a character stands as far from it as the text between them is wide.
    const QRect cursor = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QFontMetrics metrics(edit->font());
    const QString all = readable();
    // With the cursor rectangle at x 40, width 2, and the cursor at 5, offset 2 lands at 41 +
    // width("ab") - width of the first five characters, which is left of the cursor.
    const int x = cursor.x() + cursor.width() / 2 + metrics.horizontalAdvance(all.left(offset)) -
                  metrics.horizontalAdvance(all.left(edit->cursorPosition()));
    const QRect area(x, cursor.y(), metrics.horizontalAdvance(character), cursor.height());
    // The rectangle is worked out in the box's coordinates and moved to screen coordinates.
    return QRect(edit->mapToGlobal(area.topLeft()), area.size());
}

int LineEditAccessible::offsetAtPoint(const QPoint &point) const
{
    QLineEdit *edit = box();
    if (!edit)
        return -1;
    const QPoint inside = edit->mapFromGlobal(point);
    // A point outside the box reads as -1, not as the nearest position.
    return edit->rect().contains(inside) ? edit->cursorPositionAt(inside) : -1;
}

void LineEditAccessible::scrollToSubstring(int start, int end)
{
    // The box scrolls to show its cursor: to the end first, then the start.
    setCursorPosition(end);
    // Ending on the start leaves the cursor there, with the box scrolled to show it.
    setCursorPosition(start);
}

QString LineEditAccessible::attributes(int offset, int *start, int *end) const
{
    const int count = characterCount();
    if (offset < 0 || offset > count) {
        *start = *end = -1;
        return {};
    }
    *start = 0;
    *end = count;
    return {};
}

} // namespace vastrel::platform
