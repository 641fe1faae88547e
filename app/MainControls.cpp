/*
 * Builds the main window's client area: four tab pages, the Analyze and Exit buttons, the status
 * bar and the update timer. Every widget is parented inside the window, while a MainControls
 * struct collects pointers to them. Each tab builder fills its own fields of that struct before
 * its layout is made, and showResultCaptions runs once the Drive Info labels exist. Once
 * everything is placed, nameControlsByLabels names the labelled controls. A NameRenewer on the
 * first two pages renames them after each relayout or show, since runs rewrite captions through
 * showResultCaptions.
 */
#include "app/MainControls.h"

#include "app/DriveListWidget.h"
#include "app/ReadOnlyBoxFilter.h"
#include "app/ResultBox.h"
#include "app/StatusPanels.h"
#include "app/TabKeyFocus.h"
#include "views/ComparisonTable.h"
#include "views/DirectoryTreeView.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QVBoxLayout>

namespace vastrel::app {

namespace {

// Sizes of the window's controls, in logical pixels.
constexpr int buttonWidth = 93;
constexpr int buttonHeight = 25;
constexpr int driveListWidth = 117;
constexpr int frameWidth = 317;
constexpr int interruptFrameHeight = 81;
constexpr int treeFrameHeight = 93;
constexpr int userBoxWidth = 281;
constexpr int userBoxHeight = 29;
constexpr int lineLeft = 12;   // from the tab container's left edge
constexpr int lineWidth = 352; // from lineLeft

// Every label shows its text as it stands; none interprets markup.
QLabel *label(const QString &name, const QString &text, QWidget *parent)
{
    auto *created = new QLabel(text, parent);
    created->setObjectName(name);
    created->setTextFormat(Qt::PlainText);
    return created;
}

// The box is a ResultBox, returned as the QLineEdit the struct holds. All three result boxes share
// the one filter, so every typed character in any of them goes through support::ReadOnlyKey.
QLineEdit *resultBox(const QString &name, QWidget *parent, ReadOnlyBoxFilter &filter)
{
    auto *box = new ResultBox(parent);
    box->setObjectName(name);
    box->installEventFilter(&filter);
    return box;
}

QCheckBox *checkBox(const QString &name, const QString &caption, bool checked, QWidget *parent)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    box->setChecked(checked);
    return box;
}

// Fills the Drive Info fields of `c`: the drive list, three caption and box rows, and the
// comparison table. Each caption label gets its control as buddy, so the label's access key moves
// the focus there.
QWidget *driveInfoTab(MainControls &c, const support::NumberFormat &format,
                      ReadOnlyBoxFilter &filter)
{
    auto *page = new QWidget;
    c.Label1 =
        label(QStringLiteral("Label1"), QObject::tr("Please select the &drive to examine:"), page);
    // Wraps, so the prompt may take several lines above the fixed-width list.
    c.Label1->setWordWrap(true);
    c.Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    c.listDrives = new DriveListWidget(page);
    c.listDrives->setFixedWidth(driveListWidth);
    c.Label1->setBuddy(c.listDrives);

    c.lblTotalSpace =
        label(QStringLiteral("lblTotalSpace"), QObject::tr("&Total Disk Space:"), page);
    c.txtTotalSpace = resultBox(QStringLiteral("txtTotalSpace"), page, filter);
    c.lblTotalSpace->setBuddy(c.txtTotalSpace);
    // These three labels start empty; showResultCaptions below gives them their start captions,
    // the same call a run makes later.
    c.lblNumFiles = label(QStringLiteral("lblNumFiles"), QString(), page);
    c.txtNumFiles = resultBox(QStringLiteral("txtNumFiles"), page, filter);
    c.lblNumFiles->setBuddy(c.txtNumFiles);
    c.lblSpaceUsed = label(QStringLiteral("lblSpaceUsed"), QString(), page);
    c.txtSize = resultBox(QStringLiteral("txtSize"), page, filter);
    c.lblSpaceUsed->setBuddy(c.txtSize);
    c.lbllistInfo = label(QStringLiteral("lbllistInfo"), QString(), page);
    // The table formats its cells with `format`, which is why `format` must outlive the window.
    c.listInfo = new views::ComparisonTable(format, page);
    c.listInfo->setIconSize(QSize(16, 16));
    c.lbllistInfo->setBuddy(c.listInfo);
    // Must come after the three labels are created, since it writes their text through `c`.
    showResultCaptions(c, ResultCaptions::AtStart);

    auto *left = new QVBoxLayout;
    left->setSpacing(4);
    left->addWidget(c.Label1);
    // Stretch factor 1: the list takes all the height left below its label.
    left->addWidget(c.listDrives, 1);

    auto *boxes = new QGridLayout;
    boxes->setHorizontalSpacing(6);
    boxes->setVerticalSpacing(5);
    boxes->addWidget(c.lblTotalSpace, 0, 0);
    boxes->addWidget(c.txtTotalSpace, 0, 1);
    boxes->addWidget(c.lblNumFiles, 1, 0);
    boxes->addWidget(c.txtNumFiles, 1, 1);
    boxes->addWidget(c.lblSpaceUsed, 2, 0);
    boxes->addWidget(c.txtSize, 2, 1);
    // The label column leaves room for the longer captions a run writes.
    boxes->setColumnMinimumWidth(0, 150);
    // Only the box column grows when the page widens; the captions keep at least 150 pixels.
    boxes->setColumnStretch(1, 1);

    auto *right = new QVBoxLayout;
    right->setSpacing(4);
    right->addLayout(boxes);
    right->addSpacing(6);
    right->addWidget(c.lbllistInfo);
    // The table takes whatever height the three box rows leave.
    right->addWidget(c.listInfo, 1);

    auto *columns = new QHBoxLayout(page);
    columns->setContentsMargins(8, 8, 8, 8);
    columns->setSpacing(10);
    columns->addLayout(left);
    // The right side takes all extra width; the left stays as wide as the fixed-width list.
    columns->addLayout(right, 1);
    return page;
}

// Drive Listing page: the directory tree under its label, whose access key moves the focus to the
// tree.
QWidget *listingTab(MainControls &c)
{
    auto *page = new QWidget;
    c.Label4 = label(QStringLiteral("Label4"),
                     QObject::tr("Directory Tree:  (file size/bytes wasted)"), page);
    c.treeFiles = new views::DirectoryTreeView(page);
    c.treeFiles->setObjectName(QStringLiteral("treeFiles"));
    c.Label4->setBuddy(c.treeFiles);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
    column->addWidget(c.Label4);
    column->addWidget(c.treeFiles, 1);
    return page;
}

// A frame of the window's fixed width and at least `height` high: taller
// where the font needs more lines for its text.
QGroupBox *frame(const QString &name, int height, QWidget *parent)
{
    auto *box = new QGroupBox(parent);
    box->setObjectName(name);
    box->setFixedWidth(frameWidth);
    box->setMinimumHeight(height);
    // Fixed width and Minimum height: the frame never narrows, and grows taller than `height` only
    // when its wrapped text needs it.
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    return box;
}

// Options page: two frames stacked at the top. At the start, interruptible search and tree
// creation are checked and auto-expand is not.
QWidget *optionsTab(MainControls &c)
{
    auto *page = new QWidget;
    c.interruptFrame = frame(QStringLiteral("interruptFrame"), interruptFrameHeight, page);
    c.Label3[0] = label(QStringLiteral("Label3_0"),
                        QObject::tr("Click this option to make interrupting the process easier, "
                                    "with a slight sacrifice in performance."),
                        c.interruptFrame);
    c.Label3[0]->setWordWrap(true);
    c.chkInterrupt = checkBox(QStringLiteral("chkInterrupt"), QObject::tr("&Interruptible Search"),
                              true, c.interruptFrame);
    auto *first = new QVBoxLayout(c.interruptFrame);
    first->setContentsMargins(10, 8, 10, 8);
    first->addWidget(c.Label3[0]);
    first->addWidget(c.chkInterrupt);
    // Keeps label and check box at the top when the frame is taller than its content.
    first->addStretch(1);

    c.treeFrame = frame(QStringLiteral("treeFrame"), treeFrameHeight, page);
    c.Label3[1] = label(QStringLiteral("Label3_1"),
                        QObject::tr("This will create a directory tree with file sizes for "
                                    "comparison.  You can also automatically expand the tree as "
                                    "it is built."),
                        c.treeFrame);
    c.Label3[1]->setWordWrap(true);
    c.chkMakeTree = checkBox(QStringLiteral("chkMakeTree"), QObject::tr("&Create Directory Tree"),
                             true, c.treeFrame);
    c.chkAutoExpand = checkBox(QStringLiteral("chkAutoExpand"),
                               QObject::tr("Automatically &Expand Disk Tree"), false, c.treeFrame);
    // Auto-expand is indented 20 pixels under Create Directory Tree.
    auto *indented = new QHBoxLayout;
    indented->addSpacing(20);
    indented->addWidget(c.chkAutoExpand, 1);
    auto *second = new QVBoxLayout(c.treeFrame);
    second->setContentsMargins(10, 6, 10, 6);
    second->setSpacing(2);
    second->addWidget(c.Label3[1]);
    second->addWidget(c.chkMakeTree);
    second->addLayout(indented);
    second->addStretch(1);

    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    column->addWidget(c.interruptFrame);
    column->addWidget(c.treeFrame);
    // The frames stay at the top; spare height goes below them.
    column->addStretch(1);
    return page;
}

// About page: the 32 by 32 icon and the three product labels are created empty here. The user name
// sits inside a fixed 281 by 29 box frame.
QWidget *aboutTab(MainControls &c)
{
    auto *page = new QWidget;
    c.imgAboutIcon = label(QStringLiteral("imgAboutIcon"), QString(), page);
    c.imgAboutIcon->setFixedSize(32, 32);
    c.lblProductNameVersion = label(QStringLiteral("lblProductNameVersion"), QString(), page);
    c.lblProductDescription = label(QStringLiteral("lblProductDescription"), QString(), page);
    c.lblLegalCopyright = label(QStringLiteral("lblLegalCopyright"), QString(), page);
    for (QLabel *text : {c.lblProductNameVersion, c.lblProductDescription, c.lblLegalCopyright})
        text->setAttribute(Qt::WA_TranslucentBackground);

    c.Label6 = label(QStringLiteral("Label6"), QObject::tr("This product is licensed to:"), page);
    c.userNameFrame = new QFrame(page);
    c.userNameFrame->setObjectName(QStringLiteral("userNameFrame"));
    c.userNameFrame->setFrameShape(QFrame::Box);
    c.userNameFrame->setFrameShadow(QFrame::Plain);
    c.userNameFrame->setFixedSize(userBoxWidth, userBoxHeight);
    c.lblUserName = label(QStringLiteral("lblUserName"), QString(), c.userNameFrame);
    auto *nameRow = new QHBoxLayout(c.userNameFrame);
    nameRow->setContentsMargins(6, 2, 6, 2);
    nameRow->addWidget(c.lblUserName, 1);

    c.aboutLine = new QFrame(page);
    c.aboutLine->setObjectName(QStringLiteral("aboutLine"));
    c.aboutLine->setFrameShape(QFrame::HLine);
    c.aboutLine->setFrameShadow(QFrame::Sunken);
    // Together with the column's left margin lineLeft, the line runs from 12 to 364 pixels from
    // the tab container's left edge.
    c.aboutLine->setFixedWidth(lineWidth);

    c.lblLegalNotice =
        label(QStringLiteral("lblLegalNotice"),
              QObject::tr("Warning: this program is protected by copyright law. Copying "
                          "or distributing it, or any part of it, without the permission "
                          "of its authors is not allowed."),
              page);
    c.lblLegalNotice->setWordWrap(true);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(c.lblProductNameVersion);
    texts->addWidget(c.lblProductDescription);
    texts->addWidget(c.lblLegalCopyright);

    auto *top = new QHBoxLayout;
    top->setSpacing(14);
    top->addWidget(c.imgAboutIcon, 0, Qt::AlignTop);
    top->addLayout(texts, 1);

    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(lineLeft, 12, 12, 10);
    column->setSpacing(6);
    column->addLayout(top);
    column->addSpacing(8);
    column->addWidget(c.Label6);
    column->addWidget(c.userNameFrame);
    column->addSpacing(16);
    column->addWidget(c.aboutLine);
    column->addSpacing(4);
    column->addWidget(c.lblLegalNotice);
    // Spare height goes below the legal notice, keeping the page's content at the top.
    column->addStretch(1);
    return page;
}

// Every button gets the same fixed 93 by 25 size. autoDefault is off, so the button does not
// become the default button when it gets the focus.
QPushButton *button(const QString &name, const QString &caption, QWidget *parent)
{
    auto *created = new QPushButton(caption, parent);
    created->setObjectName(name);
    created->setFixedSize(buttonWidth, buttonHeight);
    created->setAutoDefault(false);
    return created;
}

// Renews the accessible names whenever a page that holds a naming label lays
// itself out again or is shown. Every caption change brings a new layout pass,
// so when a run rewrites the captions of the Drive Info page, a screen reader
// reads the boxes with the new captions.
class NameRenewer : public QObject {
public:
    // The copy holds only pointers, so it reaches the same widgets as the window's own struct.
    NameRenewer(const MainControls &controls, QObject *parent)
        : QObject(parent), m_controls(controls)
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Returns false, so the page still gets every event. Each layout request or show renames
        // all six controls, and nameControlsByLabels leaves the unchanged ones alone.
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
            nameControlsByLabels(m_controls);
        return false;
    }

private:
    MainControls m_controls; // pointers to the window's controls, which outlive this
};

} // namespace

// AtStart and Running differ only in the colon after the table's caption, which nameFromCaption
// drops, so both give the same accessible names. Stopped narrows all three captions to the files
// read.
void showResultCaptions(const MainControls &c, ResultCaptions captions)
{
    switch (captions) {
    case ResultCaptions::AtStart:
        c.lbllistInfo->setText(QObject::tr("Approximate Unused Cluster Space"));
        c.lblNumFiles->setText(QObject::tr("Number of files:"));
        c.lblSpaceUsed->setText(QObject::tr("Space used:"));
        break;
    case ResultCaptions::Running:
        c.lbllistInfo->setText(QObject::tr("Approximate Unused Cluster Space:"));
        c.lblNumFiles->setText(QObject::tr("Number of files:"));
        c.lblSpaceUsed->setText(QObject::tr("Space used:"));
        break;
    case ResultCaptions::Stopped:
        c.lbllistInfo->setText(QObject::tr("Approximate Unused Cluster Space for Tested Files:"));
        c.lblNumFiles->setText(QObject::tr("Number of files read:"));
        c.lblSpaceUsed->setText(QObject::tr("Space used for read files:"));
        break;
    }
}

void showGoCaption(const MainControls &c, bool running)
{
    // The access key follows the caption: Alt+S while running, Alt+A otherwise.
    c.cmdGo->setText(running ? QObject::tr("&Stop Analysis...") : QObject::tr("&Analyze"));
}

QString nameFromCaption(const QString &caption)
{
    QString name;
    name.reserve(caption.size());
    // Walks the caption once. An '&' with a character after it is dropped, and that character is
    // kept even when it is ':' or '&'. Every other colon is dropped wherever it stands, and a lone
    // '&' at the end is kept. "Directory Tree:  (file size/bytes wasted)" becomes "Directory Tree
    // (file size/bytes wasted)".
    for (qsizetype i = 0; i < caption.size(); ++i) {
        const QChar character = caption.at(i);
        if (character == QLatin1Char('&') && i + 1 < caption.size()) {
            name += caption.at(++i); // "&&" stands for one "&"; "&x" for x
        } else if (character != QLatin1Char(':')) {
            name += character;
        }
    }
    // simplified() trims both ends and turns each run of blanks into one space, which merges the
    // double blank left in the example above.
    return name.simplified();
}

void nameControlsByLabels(const MainControls &c)
{
    // The six label and control pairs; every pointer must already be set when this runs.
    const std::pair<QLabel *, QWidget *> pairs[] = {
        {c.Label1, c.listDrives},       {c.lblTotalSpace, c.txtTotalSpace},
        {c.lblNumFiles, c.txtNumFiles}, {c.lblSpaceUsed, c.txtSize},
        {c.lbllistInfo, c.listInfo},    {c.Label4, c.treeFiles},
    };
    for (const auto &[caption, control] : pairs) {
        const QString name = nameFromCaption(caption->text());
        // Compared first, so an unchanged name raises no accessible-name change.
        if (control->accessibleName() != name)
            control->setAccessibleName(name);
    }
}

// Tabs are added in the order the struct's comments number them, and each builder fills its fields
// of `c` before the next one runs.
MainControls buildMainControls(QMainWindow &window, const support::NumberFormat &format,
                               ReadOnlyBoxFilter &readOnlyFilter)
{
    MainControls c;
    auto *client = new QWidget(&window);
    client->setObjectName(QStringLiteral("client"));

    c.tabMain = new QTabWidget(client);
    c.tabMain->setObjectName(QStringLiteral("tabMain"));
    c.tabMain->setAccessibleName(QObject::tr("Tabs"));
    c.tabMain->addTab(driveInfoTab(c, format, readOnlyFilter), QObject::tr("&Drive Info"));
    c.tabMain->addTab(listingTab(c), QObject::tr("Drive &Listing"));
    c.tabMain->addTab(optionsTab(c), QObject::tr("&Options"));
    // Not "&About": Alt+A belongs to "&Analyze".
    c.tabMain->addTab(aboutTab(c), QObject::tr("A&bout"));
    // Drive Info is the page shown first.
    c.tabMain->setCurrentIndex(0);
    c.tabMain->setUsesScrollButtons(false);
    // Each page is named by its tab's caption: "A&bout" gives "About", "Drive &Listing" gives
    // "Drive Listing".
    for (int tab = 0; tab < c.tabMain->count(); ++tab)
        c.tabMain->widget(tab)->setAccessibleName(nameFromCaption(c.tabMain->tabText(tab)));
    new TabKeyFocus(c.tabMain);

    // Created without text; showGoCaption(c, false) gives it "&Analyze", the caption of a window
    // with no walk running.
    c.cmdGo = button(QStringLiteral("cmdGo"), QString(), client);
    showGoCaption(c, false);
    c.cmdOk = button(QStringLiteral("cmdOk"), QObject::tr("E&xit"), client);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    // The stretch pushes both buttons to the right edge.
    buttons->addStretch(1);
    buttons->addWidget(c.cmdGo);
    buttons->addWidget(c.cmdOk);

    auto *column = new QVBoxLayout(client);
    column->setContentsMargins(6, 6, 6, 4);
    column->setSpacing(6);
    column->addWidget(c.tabMain, 1);
    column->addLayout(buttons);

    // Status bar and timer belong to the window itself, not to the client area. The timer's
    // interval is one second, but nothing here starts it.
    c.statusBar = new StatusPanels(&window);
    c.timUpdate = new QTimer(&window);
    c.timUpdate->setObjectName(QStringLiteral("timUpdate"));
    c.timUpdate->setInterval(1000);

    // The window takes over the client area and the status bar.
    window.setCentralWidget(client);
    window.setStatusBar(c.statusBar);
    // Names are given once now, before the renewer watches for later caption changes.
    nameControlsByLabels(c);
    auto *renewer = new NameRenewer(c, client);
    // Only the Drive Info and Drive Listing pages hold labels that name controls, so only those
    // two pages are watched.
    for (int tab : {0, 1})
        c.tabMain->widget(tab)->installEventFilter(renewer);
    // Returned by value: the struct holds only pointers, and the widgets stay with the window.
    return c;
}

} // namespace vastrel::app
