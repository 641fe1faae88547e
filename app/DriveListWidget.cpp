#include "app/DriveListWidget.h"

#include "platform/widgets/FocusedRowReport.h"
#include "platform/widgets/PlainToolTip.h"
#include "support/Failure.h"
#include "views/ComparisonTable.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QStyle>
#include <algorithm>

namespace vastrel::app {

namespace {

// Lays out an item without a picture as if it had an empty one, so that every
// row keeps the height of a picture and the labels stand in one column. (Rows
// of one size take their height from a single item: one without a picture
// would shrink every row and every picture.)
class DriveItemDelegate final : public views::DimmedItemDelegate {
public:
    using DimmedItemDelegate::DimmedItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        DimmedItemDelegate::initStyleOption(option, index);
        option->features |= QStyleOptionViewItem::HasDecoration;
        if (const auto *list = qobject_cast<const QAbstractItemView *>(option->widget))
            option->decorationSize = list->iconSize();
        keepLetter(option);
    }

private:
    // Fits the text to its row with its drive letter whole.
    static void keepLetter(QStyleOptionViewItem *option)
    {
        if (!option->rect.isValid())
            return;
        const QStyle *style = option->widget ? option->widget->style() : QApplication::style();
        const int margin =
            style->pixelMetric(QStyle::PM_FocusFrameHMargin, option, option->widget) + 1;
        const int room =
            style->subElementRect(QStyle::SE_ItemViewItemText, option, option->widget).width() -
            2 * margin;
        const QString fitted =
            DriveListWidget::fitText(option->text, QFontMetrics(option->font), room);
        if (fitted != option->text) {
            option->text = fitted;
            option->textElideMode = Qt::ElideNone;
        }
    }
};

} // namespace

DriveListWidget::DriveListWidget(QWidget *parent) : QListWidget(parent)
{
    setObjectName(QStringLiteral("listDrives"));
    setViewMode(QListView::ListMode);
    setFlow(QListView::TopToBottom);
    setWrapping(false);
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setUniformItemSizes(true);
    // The list background is the palette's own (white on a light desktop);
    // the selection stays visible when the list loses the focus.
    setItemDelegate(new DriveItemDelegate(views::UnfocusedSelection::Kept, this));
    connect(this, &QListWidget::itemSelectionChanged, this, &DriveListWidget::selectionChanged);
}

void DriveListWidget::selectionChanged()
{
    // A mouse click reports once, at its release; a key once, when it is handled.
    if (m_quiet || m_buttonDown)
        return;
    if (m_inKey) {
        m_changedInKey = true;
        return;
    }
    // Chosen otherwise (a screen reader selecting an item): the cursor goes
    // there too, so that the keys move on from the chosen drive and a screen
    // reader, entering the list, names it.
    const QList<QListWidgetItem *> chosen = selectedItems();
    if (chosen.size() == 1 && currentItem() != chosen.front())
        selectionModel()->setCurrentIndex(indexFromItem(chosen.front()),
                                          QItemSelectionModel::NoUpdate);
    emit listClicked();
}

QListWidgetItem *DriveListWidget::appendItem(const QString &key, const QString &text,
                                             const QIcon &picture, const QString &toolTip,
                                             const QString &description)
{
    auto *item = new QListWidgetItem(picture, text, this);
    item->setData(views::KeyRole, key);
    item->setData(views::DimmedRole, false);
    item->setToolTip(platform::plainToolTip(toolTip));
    // The accessible name says it all, once: the text, then the lines of the
    // description. (Some screen readers read a list item's name and never its
    // description; those that read both would say the lines twice.)
    QStringList spoken{text};
    for (const QString &line : description.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line != text)
            spoken << line;
    item->setData(Qt::AccessibleTextRole, spoken.join(QStringLiteral(", ")));
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

QString DriveListWidget::fitText(const QString &text, const QFontMetrics &metrics, int room)
{
    static const QRegularExpression letter(QStringLiteral(" ?\\([A-Z]:\\)$"));
    const QRegularExpressionMatch found = letter.match(text);
    if (!found.hasMatch() || metrics.horizontalAdvance(text) <= room)
        return text;
    QString label = text.left(found.capturedStart());
    const QChar isolate(0x2068), popIsolate(0x2069);
    const bool isolated =
        label.size() >= 2 && label.startsWith(isolate) && label.endsWith(popIsolate);
    if (isolated)
        label = label.mid(1, label.size() - 2);
    const QString end = found.captured(0);
    label = metrics.elidedText(label, Qt::ElideRight,
                               std::max(0, room - metrics.horizontalAdvance(end)));
    return (isolated ? isolate + label + popIsolate : label) + end;
}

QListWidgetItem *DriveListWidget::at(int position) const
{
    if (position < 1 || position > count())
        throw support::Failure("Index out of bounds: the drive list has no item " +
                               std::to_string(position));
    return item(position - 1);
}

QString DriveListWidget::keyAt(int position) const
{
    return at(position)->data(views::KeyRole).toString();
}

void DriveListWidget::setDimmed(int position, bool dimmed)
{
    at(position)->setData(views::DimmedRole, dimmed);
}

bool DriveListWidget::isDimmed(int position) const
{
    return at(position)->data(views::DimmedRole).toBool();
}

void DriveListWidget::selectPosition(int position)
{
    const QScopedValueRollback quiet(m_quiet, true);
    setCurrentItem(at(position), QItemSelectionModel::ClearAndSelect);
}

void DriveListWidget::mousePressEvent(QMouseEvent *event)
{
    m_buttonDown = true;
    QListWidget::mousePressEvent(event);
}

void DriveListWidget::mouseReleaseEvent(QMouseEvent *event)
{
    QListWidget::mouseReleaseEvent(event);
    // Any button: a right or middle click moves the highlight as well.
    if (!event->buttons())
        m_buttonDown = false;
    emit listClicked();
}

QItemSelectionModel::SelectionFlags DriveListWidget::selectionCommand(const QModelIndex &index,
                                                                      const QEvent *event) const
{
    const auto command = QListWidget::selectionCommand(index, event);
    // One drive stays highlighted: the one whose figures the window shows. A
    // click or a drag beside the drives would clear it.
    if (!index.isValid())
        return QItemSelectionModel::NoUpdate;
    if (command.testAnyFlags(QItemSelectionModel::Deselect | QItemSelectionModel::Toggle))
        return QItemSelectionModel::NoUpdate;
    return command;
}

void DriveListWidget::focusInEvent(QFocusEvent *event)
{
    QListWidget::focusInEvent(event);
    // A screen reader names the drive the cursor is on, not only the list.
    platform::reportRowOnceFocused(this, [this] {
        if (QAccessible::isActive())
            QListWidget::currentChanged(currentIndex(), currentIndex());
    });
}

void DriveListWidget::keyPressEvent(QKeyEvent *event)
{
    const QListWidgetItem *before = currentItem();
    {
        const QScopedValueRollback inKey(m_inKey, true);
        m_changedInKey = false;
        QListWidget::keyPressEvent(event);
    }
    if (currentItem() != before || m_changedInKey)
        emit listClicked();
}

} // namespace vastrel::app
