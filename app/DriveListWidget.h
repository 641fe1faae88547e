#pragma once

#include <QListWidget>

namespace vastrel::app {

// listDrives: the drive list in small-picture view. Items keep the order they
// were added in, each keyed by its root path ("C:\"); a faded item is still
// selectable, and the selection stays as visible when the list loses the
// focus. Every row has room for a 16 by 16 picture, with a picture or without.
// It reports a click the way the drive selection wants it: after every
// mouse click in the list (on an item or not) and after a key that moved the
// current item, so the keyboard can choose a drive as well.
class DriveListWidget : public QListWidget {
    Q_OBJECT
public:
    explicit DriveListWidget(QWidget *parent = nullptr);

    // Appends an item with `key`, `text` (shown as plain text), `picture`,
    // `toolTip` (plain text) and `description` (what a screen reader says of
    // it besides its text). Returns the new item.
    QListWidgetItem *appendItem(const QString &key, const QString &text, const QIcon &picture,
                                const QString &toolTip, const QString &description = {});
    // The key of the item at 1-based `position`. Throws support::Failure when out of range.
    QString keyAt(int position) const;
    // Sets the faded look of the item at `position`. Throws when out of range.
    void setDimmed(int position, bool dimmed);
    // Whether the item at `position` is faded. Throws when out of range.
    bool isDimmed(int position) const;
    // Marks the item at `position` selected. Throws when out of range.
    void selectPosition(int position);

signals:
    // A click in the list, or a key that moved to another item.
    void listClicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QListWidgetItem *at(int position) const;
};

} // namespace vastrel::app
