#pragma once

#include <QObject>
#include <QPointer>
#include <QTabWidget>

namespace vastrel::app {

// Makes a tab's access key (Alt+D for "&Drive Info") put the keyboard focus on
// the first control of that tab's page, from wherever the focus was: the
// drive list, the tree, the first option. Without it the tab bar only switches
// the page and leaves the focus where it was (on a button, on the tab bar,
// or on a control of the page left), where the next key does not act on the
// page just shown. Switching pages in other ways (a click on a tab, the arrow
// keys on the tab bar, Ctrl+Tab) leaves the focus as Qt puts it. It also
// names the stack of pages after the page it shows, so that a screen reader
// entering a page does not announce an unnamed container.
class TabKeyFocus : public QObject {
    Q_OBJECT
public:
    // Follows `tabs` (not owned; it is the parent).
    explicit TabKeyFocus(QTabWidget *tabs);

    // The first control of `page` that takes the focus with Tab, in the
    // window's tab order; nullptr when it has none.
    static QWidget *firstControl(QWidget *page);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void nameStack();

    QPointer<QTabWidget> m_tabs;
};

} // namespace vastrel::app
