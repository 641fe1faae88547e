/*
 * Moves the keyboard focus into a tab page when its access key selects it, and gives the tabs'
 * page stack the current page's accessible name. An event filter on the tab bar passes Shortcut
 * events to the bar first and then focuses the first Tab-focusable control of the page now
 * current; currentChanged renames the stack.
 */
#include "app/TabKeyFocus.h"

#include <QEvent>
#include <QStackedWidget>
#include <QTabBar>

namespace vastrel::app {

TabKeyFocus::TabKeyFocus(QTabWidget *tabs) : QObject(tabs), m_tabs(tabs)
{
    tabs->tabBar()->installEventFilter(this);
    connect(tabs, &QTabWidget::currentChanged, this, &TabKeyFocus::nameStack);
    nameStack();
}

QWidget *TabKeyFocus::firstControl(QWidget *page)
{
    // Follows the focus chain from the page until it comes back around, taking the first enabled,
    // visible descendant that accepts Tab focus.
    for (QWidget *next = page->nextInFocusChain(); next && next != page;
         next = next->nextInFocusChain()) {
        if (page->isAncestorOf(next) && next->isEnabled() && next->isVisibleTo(page) &&
            (next->focusPolicy() & Qt::TabFocus) == Qt::TabFocus)
            return next;
    }
    return nullptr;
}

bool TabKeyFocus::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Shortcut || !m_tabs || watched != m_tabs->tabBar())
        return false;
    // The tab bar switches the page for its access keys (and only for them);
    // then the page's first control takes the focus.
    const bool handled = watched->event(event);
    if (QWidget *first = firstControl(m_tabs->currentWidget()))
        first->setFocus(Qt::ShortcutFocusReason);
    return handled;
}

void TabKeyFocus::nameStack()
{
    if (!m_tabs)
        return;
    // Only a direct child stack is used; with none, or with no current page (index -1), nothing is
    // named.
    auto *stack = m_tabs->findChild<QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly);
    const int current = m_tabs->currentIndex();
    if (stack && current >= 0)
        stack->setAccessibleName(m_tabs->widget(current)->accessibleName());
}

} // namespace vastrel::app
