#include "views/ComparisonTable.h"

#include "platform/widgets/FocusedRowReport.h"
#include "support/Failure.h"
#include "views/ComparisonTableAccessible.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <algorithm>

namespace vastrel::views {

namespace {

// Least widths of the four columns in logical pixels.
constexpr std::array<int, 4> columnWidths{67, 80, 64, 48};

// The size column is left-aligned, the three figures right-aligned.
Qt::Alignment alignment(int column)
{
    return (column == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
}

// A row ordered by the plain text of the table's sort column, compared exactly
// (case-sensitive, not by number and not by locale): "10.00 MB" before "9.00 MB".
class TextSortedItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem &other) const override
    {
        const auto *table = qobject_cast<const ComparisonTable *>(treeWidget());
        const int column = table ? table->sortKey() : 0;
        return QString::compare(text(column), other.text(column), Qt::CaseSensitive) < 0;
    }
};

} // namespace

void DimmedItemDelegate::initStyleOption(QStyleOptionViewItem *option,
                                         const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.siblingAtColumn(0).data(DimmedRole).toBool()) {
        option->state &= ~QStyle::State_Enabled;
        if (!option->icon.isNull()) {
            const qreal ratio = option->widget ? option->widget->devicePixelRatioF() : 1.0;
            option->icon = faded(option->icon, option->decorationSize, ratio);
        }
    }
    // The view's focus, not a palette copied when the view was made, decides,
    // so the selection follows any later change of the desktop's palette.
    const bool focused = option->widget && option->widget->hasFocus();
    if (m_unfocused == UnfocusedSelection::Kept)
        option->state |= QStyle::State_Active;
    else if (!focused)
        option->state &= ~QStyle::State_Selected;
}

// The style's own disabled picture is light grey whatever the background, so
// on a dark list it would stand out rather than fade. Grey at half opacity
// lets the list's background show through on any palette.
QIcon DimmedItemDelegate::faded(const QIcon &picture, QSize size, qreal ratio) const
{
    const QString key = QStringLiteral("%1/%2x%3@%4")
                            .arg(picture.cacheKey())
                            .arg(size.width())
                            .arg(size.height())
                            .arg(ratio);
    const auto known = m_faded.constFind(key);
    if (known != m_faded.cend())
        return *known;

    QImage image = picture.pixmap(size, ratio, QIcon::Normal)
                       .toImage()
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Premultiplied channels: the grey of the premultiplied colour is
            // the premultiplied grey, and halving all four halves the opacity.
            const QRgb pixel = line[x];
            const int grey = qGray(pixel) / 2;
            line[x] = qRgba(grey, grey, grey, qAlpha(pixel) / 2);
        }
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(ratio);
    QIcon result;
    result.addPixmap(pixmap, QIcon::Normal);
    result.addPixmap(pixmap, QIcon::Disabled);
    result.addPixmap(pixmap, QIcon::Selected);
    m_faded.insert(key, result);
    return result;
}

ComparisonTable::ComparisonTable(const support::NumberFormat &format, QWidget *parent)
    : QTreeWidget(parent), m_format(format)
{
    installComparisonTableAccessibility();
    setObjectName(QStringLiteral("listInfo"));
    setColumnCount(4);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setItemDelegate(new DimmedItemDelegate(UnfocusedSelection::Hidden, this));

    auto *head = new QTreeWidgetItem;
    const QStringList captions{tr("Cluster Size"), tr("Equivalent Drives"), tr("Unused Space"),
                               tr("% of Used")};
    for (int column = 0; column < 4; ++column) {
        head->setText(column, captions[column]);
        head->setData(column, KeyRole, QString::fromLatin1(columnKeys[column]));
        head->setTextAlignment(column, alignment(column));
    }
    setHeaderItem(head);
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    header()->setHighlightSections(false);
    // No sort arrow: the table is only as wide as the window leaves it, and an
    // arrow beside each caption would cut the captions or need a scroll bar.
    header()->setSortIndicatorShown(false);
    fitColumns();
    connect(header(), &QHeaderView::sectionClicked, this,
            [this](int section) { emit headerClicked(section + 1); });

    auto *copying = new QAction(tr("&Copy"), this);
    copying->setShortcut(QKeySequence::Copy);
    copying->setShortcutContext(Qt::WidgetShortcut);
    connect(copying, &QAction::triggered, this, [this] { copy(); });
    addAction(copying);
    // The sorts of the header, for the keyboard (the Menu key or Shift+F10)
    // and screen readers, which cannot click a header: each reports a click
    // on its column.
    auto *line = new QAction(this);
    line->setSeparator(true);
    addAction(line);
    const QString sorts[] = {tr("Sort by Cluster &Size"), tr("Sort by &Equivalent Drives"),
                             tr("Sort by &Unused Space"), tr("Sort by % of Use&d")};
    for (int column = 1; column <= 4; ++column) {
        auto *sorting = new QAction(sorts[column - 1], this);
        connect(sorting, &QAction::triggered, this, [this, column] { emit headerClicked(column); });
        addAction(sorting);
    }
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

// A column keeps its set width, or grows where the font needs more
// room for its caption or a figure (the unused space of a large disk at 64 KB
// runs to six digits), so that no caption or figure is cut off.
void ComparisonTable::fitColumns()
{
    const int margins = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header()) + 4;
    for (int column = 0; column < columnCount(); ++column) {
        const int caption =
            header()->fontMetrics().horizontalAdvance(headerItem()->text(column)) + margins;
        const int figures = sizeHintForColumn(column);
        header()->resizeSection(column, std::max({columnWidths[column], caption, figures}));
    }
}

void ComparisonTable::changeEvent(QEvent *event)
{
    QTreeWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitColumns();
}

// The selection shows only while the table has the focus: every row is
// repainted when the focus comes or goes, not only the current one.
void ComparisonTable::keyPressEvent(QKeyEvent *event)
{
    // The whole table, not the current cell as item views copy.
    if (event->matches(QKeySequence::Copy)) {
        copy();
        event->accept();
        return;
    }
    // Shift+F10 opens the context menu, as in other programs of the desktop
    // (the Menu key opens it through the window system), by the current row.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        const QRect row = currentItem() ? visualItemRect(currentItem()) : QRect();
        const QPoint at =
            viewport()->mapTo(this, row.isValid() ? row.center() : viewport()->rect().center());
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, mapToGlobal(at),
                               event->modifiers());
        QCoreApplication::sendEvent(this, &menu);
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

QString ComparisonTable::copyText() const
{
    QStringList lines;
    if (!m_copyHeading.isEmpty())
        lines << m_copyHeading;
    QStringList captions;
    for (int column = 0; column < columnCount(); ++column)
        captions << headerItem()->text(column);
    lines << captions.join(QLatin1Char('\t'));
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QStringList cells;
        for (int column = 0; column < columnCount(); ++column)
            cells << topLevelItem(i)->text(column);
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void ComparisonTable::copy() const
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(copyText());
}

void ComparisonTable::setRowDimmed(QTreeWidgetItem *row, bool dimmed)
{
    // Every cell carries the state, so every cell is repainted when it
    // changes, also those whose text stays the same.
    for (int column = 0; column < columnCount(); ++column) {
        row->setData(column, DimmedRole, dimmed);
        row->setData(column, Qt::AccessibleDescriptionRole,
                     dimmed ? tr("Not the drive's own cluster size")
                            : tr("The drive's own cluster size"));
    }
    nameCell(row, 0);
}

void ComparisonTable::nameCell(QTreeWidgetItem *row, int column)
{
    // Screen readers read a table's row cell by cell, by their names, and
    // say neither the column captions nor a cell's description on the way:
    // the name carries the caption, and the first cell whether the row is
    // the drive's own cluster size.
    QString name = headerItem()->text(column);
    if (!row->text(column).isEmpty())
        name += QStringLiteral(", ") + row->text(column);
    if (column == 0 && row->data(0, DimmedRole).isValid())
        name += QStringLiteral(", ") + row->data(0, Qt::AccessibleDescriptionRole).toString();
    row->setData(column, Qt::AccessibleTextRole, name);
}

void ComparisonTable::focusInEvent(QFocusEvent *event)
{
    QTreeWidget::focusInEvent(event);
    viewport()->update();
    // A screen reader names the row the cursor is on, not only the table, as
    // moving the cursor reports it.
    platform::reportRowOnceFocused(this, [this] {
        if (QAccessible::isActive())
            QTreeWidget::currentChanged(currentIndex(), currentIndex());
    });
}

void ComparisonTable::focusOutEvent(QFocusEvent *event)
{
    QTreeWidget::focusOutEvent(event);
    viewport()->update();
}

QString ComparisonTable::rowKey(int candidate) const
{
    return m_format.format(std::int64_t{analysis::ClusterSizes::kb(candidate)}, u"00 KB");
}

void ComparisonTable::appendRow(int candidate, const QIcon &picture)
{
    const QString key = rowKey(candidate);
    auto *item = new TextSortedItem(this);
    item->setText(0, key);
    item->setData(0, KeyRole, key);
    item->setIcon(0, picture);
    for (int column = 0; column < 4; ++column)
        item->setTextAlignment(column, alignment(column));
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    for (int column = 0; column < 4; ++column)
        item->setData(column, DimmedRole, false);
    for (int column = 0; column < 4; ++column)
        nameCell(item, column);
}

QTreeWidgetItem *ComparisonTable::row(const QString &key) const
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = topLevelItem(i);
        if (item->data(0, KeyRole).toString() == key)
            return item;
    }
    throw support::Failure("No row of the comparison table has the key \"" + key.toStdString() +
                           "\"");
}

bool ComparisonTable::isDimmed(const QString &key) const
{
    return row(key)->data(0, DimmedRole).toBool();
}

void ComparisonTable::setCell(ErrorHandler &handler, const QString &key, int column,
                              const QString &text)
{
    handler.step([&] {
        QTreeWidgetItem *cell = row(key);
        cell->setText(column, text);
        nameCell(cell, column);
    });
}

void ComparisonTable::fillValues(const TableFigures &figures, bool clearShareWhenNoUse,
                                 ErrorHandler &handler)
{
    for (int i = 1; i <= analysis::ClusterSizes::count; ++i) {
        const QString key = rowKey(i);
        const support::UInt128 unused = figures.unused[i - 1];
        setCell(
            handler, key, 1,
            m_format.format(analysis::equivalentDrives(
                                figures.totalMB, std::uint64_t(analysis::ClusterSizes::bytes(i))),
                            u"0"));
        setCell(handler, key, 2, m_format.format(analysis::megabytes(unused), u"#,##0.00 MB"));
        if (figures.usedBytes != 0)
            setCell(handler, key, 3,
                    m_format.format(analysis::shareOfUsed(unused, figures.usedBytes), u"0.00 %"));
        else if (clearShareWhenNoUse)
            setCell(handler, key, 3, QString());
    }
    resort();
}

void ComparisonTable::fillAfterSelection(const TableFigures &figures, ErrorHandler &handler)
{
    fillValues(figures, true, handler);
    for (int i = 1; i <= analysis::ClusterSizes::count; ++i) {
        const bool dimmed = analysis::ClusterSizes::kb(i) != figures.clusterKB;
        handler.step([&] { setRowDimmed(row(rowKey(i)), dimmed); });
    }
}

void ComparisonTable::markNotApplicable(ErrorHandler &handler)
{
    setValueCells(QStringLiteral("n/a"), true, handler);
}

void ComparisonTable::clearValues(ErrorHandler &handler)
{
    setValueCells(QString(), false, handler);
}

void ComparisonTable::setValueCells(const QString &text, bool dimRows, ErrorHandler &handler)
{
    for (int i = 1; i <= analysis::ClusterSizes::count; ++i) {
        const QString key = rowKey(i);
        for (int column = 1; column <= 3; ++column)
            setCell(handler, key, column, text);
        if (dimRows)
            handler.step([&] { setRowDimmed(row(key), true); });
    }
    resort();
}

void ComparisonTable::fillAtRunEnd(const TableFigures &figures, ErrorHandler &handler)
{
    fillValues(figures, false, handler);
}

void ComparisonTable::columnClick(int column)
{
    if (column < 1 || column > columnCount())
        throw support::Failure("Invalid column number " + std::to_string(column));
    if (column - 1 == m_sortKey)
        m_sortOrder = m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    else
        m_sortKey = column - 1;
    m_sorted = true;
    resort();
}

// While the rows stand sorted they follow every change of their texts, so the
// order shown always matches the sort settings; the columns widen for new figures.
void ComparisonTable::resort()
{
    if (m_sorted)
        sortItems(m_sortKey, m_sortOrder);
    fitColumns();
}

} // namespace vastrel::views
