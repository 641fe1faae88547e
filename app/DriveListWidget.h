#pragma once

#include <QListWidget>

namespace vastrel::app {

// listDrives: the drive list in small-picture view. Items keep the order they
// were added in, each keyed by its root path ("C:\"); a faded item is still
// selectable, and the selection stays as visible when the list loses the
// focus. Every row has room for a 16 by 16 picture, with a picture or without.
// It reports a click the way the drive selection wants it: after every
// mouse click in the list with any button (on an item or not), after a key
// that moved the current item or the selection, and whenever else the
// selection changes (a screen reader choosing an item), so the highlighted
// item is always the one the selection handler last saw. No click or key
// takes the highlight off the list (Ctrl+click on the highlighted item keeps
// it). selectPosition(), the program's own choice, reports nothing.
class DriveListWidget : public QListWidget {
    Q_OBJECT
public:
    explicit DriveListWidget(QWidget *parent = nullptr);

    // Appends an item with `key`, `text` (shown as plain text), `picture`,
    // `toolTip` (plain text) and `description` (what a screen reader says of
    // it besides its text: its lines follow the text in the item's accessible
    // name, so that every screen reader says them, and says them once).
    // Returns the new item.
    QListWidgetItem *appendItem(const QString &key, const QString &text, const QIcon &picture,
                                const QString &toolTip, const QString &description = {});
    // The key of the item at 1-based `position`. Throws support::Failure when out of range.
    QString keyAt(int position) const;
    // Sets the faded look of the item at `position`. Throws when out of range.
    void setDimmed(int position, bool dimmed);
    // Whether the item at `position` is faded. Throws when out of range.
    bool isDimmed(int position) const;
    // Makes the item at `position` the current and only selected one. Throws
    // when out of range.
    void selectPosition(int position);

    // `text` as an item shows it in `room` pixels of `metrics`: whole when it
    // fits, else with its label cut ("Audit Ext4 V… (D:)"), never its drive
    // letter. A label shown isolated (between U+2068 and U+2069) keeps its
    // marks.
    static QString fitText(const QString &text, const QFontMetrics &metrics, int room);

signals:
    // A click in the list, or a key that moved to another item.
    void listClicked();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event) const override;

private:
    QListWidgetItem *at(int position) const;
    void selectionChanged();

    bool m_quiet = false;        // selectPosition() is at work
    bool m_buttonDown = false;   // between a mouse press and its release
    bool m_inKey = false;        // while a key press is handled
    bool m_changedInKey = false; // the selection changed during that key press
};

} // namespace vastrel::app
