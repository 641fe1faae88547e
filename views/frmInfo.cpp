#include "views/frmInfo.h"

#include "analysis/ClusterArithmetic.h"
#include "support/DisplayName.h"
#include "support/Failure.h"
#include "views/ErrorHandler.h"
#include "views/model/DirectoryTreeModel.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <algorithm>
#include <array>

namespace vastrel::views {

namespace {
// Places in the window's own logical pixels.
constexpr int LabelLeft = 4;
constexpr int BoxLeft = 116;
constexpr int BoxWidth = 107;
constexpr int BoxHeight = 17;
constexpr int Gap = 4;       // at least between a label and its box
constexpr int RightEdge = 2; // right of the boxes
constexpr int ClientHeight = 105;
constexpr int TextRoom = 6; // a box's margins and cursor beside its text

// The widest text a box can hold: "# Clusters Used:" with a 20-digit count
// and a 20-digit byte figure.
QString longestFigure()
{
    const QString digits(20, QLatin1Char('0'));
    return digits + QStringLiteral(" @ ") + digits + QStringLiteral(" bytes");
}

QString bytes(support::UInt128 value)
{
    return QString::fromStdString(support::decimalDigits(value)) + QStringLiteral(" bytes");
}
} // namespace

frmInfo::frmInfo(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmInfo"));
    setWindowTitle(QStringLiteral("File Info"));
    setModal(false);
    // The main window's font (a separate window does not inherit it).
    if (parent)
        setFont(parent->font());
    m_txtName = addRow(QStringLiteral("Name:"), 4);
    m_txtPath = addRow(QStringLiteral("Path:"), 24);
    m_txtSize = addRow(QStringLiteral("Size:"), 44);
    m_txtUsed = addRow(QStringLiteral("# Clusters Used:"), 64);
    m_txtWasted = addRow(QStringLiteral("Cluster space wasted:"), 84);
    placeBoxes();
    m_txtName->setObjectName(QStringLiteral("txtName"));
    m_txtPath->setObjectName(QStringLiteral("txtPath"));
    m_txtSize->setObjectName(QStringLiteral("txtSize"));
    m_txtUsed->setObjectName(QStringLiteral("txtUsed"));
    m_txtWasted->setObjectName(QStringLiteral("txtWasted"));
}

QLineEdit *frmInfo::addRow(const QString &caption, int top)
{
    auto *label = new QLabel(caption, this);
    label->setTextFormat(Qt::PlainText);
    label->move(LabelLeft, top + 1);
    label->adjustSize();

    auto *box = new QLineEdit(this);
    box->setGeometry(BoxLeft, top, BoxWidth, BoxHeight);
    m_labels.push_back(label);
    box->setFrame(false);
    box->setReadOnly(true);               // text can be selected and copied, not changed
    box->setFocusPolicy(Qt::StrongFocus); // Tab reaches every figure
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    box->setPalette(palette);
    box->installEventFilter(this);
    label->setBuddy(box);
    box->setAccessibleName(QString(caption).remove(QLatin1Char(':')));
    return box;
}

void frmInfo::placeBoxes()
{
    // The boxes stand 116 pixels in, unless the font makes a label wider than
    // that: then they move right, and the window widens with them.
    int left = BoxLeft;
    for (QLabel *label : m_labels) {
        label->adjustSize();
        left = std::max(left, label->x() + label->width() + Gap);
    }
    const int width = std::max(BoxWidth, m_boxWidth);
    for (QLineEdit *box : {m_txtName, m_txtPath, m_txtSize, m_txtUsed, m_txtWasted})
        box->setGeometry(left, box->y(), width, BoxHeight);
    setFixedSize(left + width + RightEdge, ClientHeight);
}

void frmInfo::fitTexts()
{
    const std::array boxes{m_txtName, m_txtPath, m_txtSize, m_txtUsed, m_txtWasted};
    int needed = BoxWidth;
    for (QLineEdit *box : boxes)
        needed = std::max(needed, box->fontMetrics().horizontalAdvance(box->text()) + TextRoom);
    const int left = m_txtName->x();
    const QScreen *display = screen();
    const int share = display ? display->availableGeometry().width() * 2 / 3 - left - RightEdge : 0;
    const int longest = fontMetrics().horizontalAdvance(longestFigure()) + TextRoom;
    m_boxWidth = std::min(needed, std::max(share, longest));
    placeBoxes();
    for (QLineEdit *box : boxes)
        box->setCursorPosition(0); // from the start: a cut figure reads as a wrong one
    if (display && m_placed) {
        const QRect area = display->availableGeometry();
        if (x() + width() > area.right() + 1)
            move(std::max(area.left(), area.right() + 1 - width()), y());
    }
}

void frmInfo::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::FontChange && m_txtWasted)
        placeBoxes();
}

void frmInfo::showOnTop()
{
    if (!m_placed) {
        move(249, 125); // the window's home on the screen
        m_placed = true;
    }
    fitTexts();
    show();
    reassertTopmost();
    activateWindow();
    m_txtName->setFocus(Qt::OtherFocusReason);
}

void frmInfo::reassertTopmost()
{
    raise();
}

void frmInfo::keyPressEvent(QKeyEvent *event)
{
    reassertTopmost();
    QDialog::keyPressEvent(event);
}

// The window sees every key press before its boxes do.
bool frmInfo::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress)
        reassertTopmost();
    return QDialog::eventFilter(watched, event);
}

void frmInfo::showNode(const DirectoryTreeModel &model, const QModelIndex &selected,
                       std::int64_t clusterBytes, platform::Dialogs &dialogs)
{
    ErrorHandler handler(dialogs, QStringLiteral("treeFiles_DblClick"));
    if (model.tree().nodeCount() == 0)
        return;

    const analysis::NodeId node = model.nodeOf(selected);
    const auto requireNode = [node] {
        if (node == analysis::NoNode)
            throw support::Failure("No node of the tree is selected.");
    };

    QString name;
    handler.step([&] {
        requireNode();
        name = support::shownName(model.name(node));
    });
    m_txtName->setText(name);

    handler.step([&] {
        requireNode();
        m_txtPath->setText(model.directoryPath(node));
    });

    std::uint64_t size = 0;
    handler.step([&] {
        requireNode();
        const QVariant tag = model.tag(node);
        size = tag.isValid() ? tag.toULongLong() : 0;
    });
    m_txtSize->setText(bytes(size));

    // Sizes reach 2^64 − 1 bytes, so the bytes of their clusters can pass
    // 2^64: they are reckoned in 128 bits.
    std::uint64_t clusters = 0;
    const auto cluster = std::uint64_t(std::max<std::int64_t>(clusterBytes, 0));
    const bool counted = handler.step([&] {
        if (cluster == 0)
            throw support::Failure("Division by zero");
        clusters = analysis::clustersUsed(size, cluster);
    });
    if (counted) {
        const support::UInt128 used = support::UInt128{clusters} * cluster;
        m_txtUsed->setText(QString::number(clusters) + QStringLiteral(" @ ") + bytes(used));
        m_txtWasted->setText(bytes(used - size));
    } else {
        // Without a cluster size there is no count to show.
        m_txtUsed->clear();
        m_txtWasted->clear();
    }

    showOnTop();
}

} // namespace vastrel::views
