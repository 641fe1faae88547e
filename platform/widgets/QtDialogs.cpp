/*
 * Shows each message as a modal QMessageBox over m_parent in plain text, waiting in exec() until
 * it closes. question() maps the pressed button back to an Answer.
 */
#include "platform/widgets/QtDialogs.h"

#include <QMessageBox>

namespace vastrel::platform {

QtDialogs::QtDialogs(QWidget *parent) : m_parent(parent) {}

void QtDialogs::critical(const QString &text, const QString &title)
{
    // m_parent is a QPointer, so once that window is destroyed it reads null and the box opens
    // top-level.
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, m_parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
}

Answer QtDialogs::question(const QString &text, const QString &title)
{
    QMessageBox box(QMessageBox::Question, title, text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, m_parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Yes);
    // Closing the box by its frame presses the escape button, so both answer Cancel.
    box.setEscapeButton(QMessageBox::Cancel);
    box.exec();
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    // Any button but Yes or No, Cancel among them, answers Cancel.
    default:
        return Answer::Cancel;
    }
}

} // namespace vastrel::platform
