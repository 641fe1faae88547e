#include "app/DriveListWidget.h"

#include "platform/widgets/PlainToolTip.h"
#include "support/Failure.h"
#include "views/ComparisonTable.h"

#include <QKeyEvent>
#include <QMouseEvent>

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
}

QListWidgetItem *DriveListWidget::appendItem(const QString &key, const QString &text,
                                             const QIcon &picture, const QString &toolTip,
                                             const QString &description)
{
    auto *item = new QListWidgetItem(picture, text, this);
    item->setData(views::KeyRole, key);
    item->setData(views::DimmedRole, false);
    item->setToolTip(platform::plainToolTip(toolTip));
    item->setData(Qt::AccessibleDescriptionRole, description);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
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
    QListWidgetItem *target = at(position);
    setCurrentItem(target);
    target->setSelected(true);
}

void DriveListWidget::mouseReleaseEvent(QMouseEvent *event)
{
    QListWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        emit listClicked();
}

void DriveListWidget::keyPressEvent(QKeyEvent *event)
{
    const QListWidgetItem *before = currentItem();
    QListWidget::keyPressEvent(event);
    if (currentItem() != before)
        emit listClicked();
}

} // namespace vastrel::app
