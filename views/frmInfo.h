#pragma once

#include "platform/Dialogs.h"

#include <QDialog>
#include <QLineEdit>
#include <QModelIndex>
#include <QString>
#include <cstdint>
#include <vector>

class QLabel;

namespace vastrel::views {

class DirectoryTreeModel;

// The File Info window: a small tool window that stays above the others and
// shows one tree node's name, directory, size, clusters used and the cluster
// space it wastes. Modeless; every double-click in the tree refills it.
class frmInfo : public QDialog {
    Q_OBJECT
public:
    explicit frmInfo(QWidget *parent = nullptr);

    // The File Info of a double-click in the tree (treeFiles_DblClick): fills
    // the boxes from the node at `selected` in `model` and shows the window
    // on top. Does nothing while the tree is empty. The name is the node's
    // whole name and the path the directory that holds it ("C:\DOCS\", "C:"
    // for the root); clusters and waste use `clusterBytes`, the exact cluster
    // size of the drive selected now. A step that cannot be carried out (no
    // node selected, a cluster size of 0) shows one box titled
    // "treeFiles_DblClick" through `dialogs` and the next step runs; the
    // window is shown all the same.
    void showNode(const DirectoryTreeModel &model, const QModelIndex &selected,
                  std::int64_t clusterBytes, platform::Dialogs &dialogs);

    QLineEdit *txtName() const { return m_txtName; }
    QLineEdit *txtPath() const { return m_txtPath; }
    QLineEdit *txtSize() const { return m_txtSize; }
    QLineEdit *txtUsed() const { return m_txtUsed; }
    QLineEdit *txtWasted() const { return m_txtWasted; }

    // Fits the window to the boxes' texts (fitTexts()), shows it where it
    // stands (its first showing places it at its home position), puts it
    // above the other windows without moving it and gives the first box the
    // keyboard focus, so that a screen reader reads what was just filled in.
    void showOnTop();
    // Widens the boxes, and the window with them, so that each box shows its
    // whole text, up to two thirds of the screen's width but always enough
    // for the longest figure a box can hold (two 20-digit numbers and their
    // words); never narrower than 225, its width where everything fits. Every
    // box then shows its text from the start, and the window moves left where
    // it would run off the screen.
    void fitTexts();
    // Raises the window above the others again, keeping its place and size.
    void reassertTopmost();

protected:
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *addRow(const QString &caption, int top);
    // Puts the boxes right of the widest label and sizes the window to them.
    void placeBoxes();

    QLineEdit *m_txtName = nullptr;
    QLineEdit *m_txtPath = nullptr;
    QLineEdit *m_txtSize = nullptr;
    QLineEdit *m_txtUsed = nullptr;
    QLineEdit *m_txtWasted = nullptr;
    std::vector<QLabel *> m_labels;
    int m_boxWidth = 0; // chosen by fitTexts(); until then the boxes keep their narrowest
    bool m_placed = false;
};

} // namespace vastrel::views
