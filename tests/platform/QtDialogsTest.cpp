/*
 * Tests that QtDialogs puts up message boxes as expected: a question box with Yes, No and Cancel
 * and Yes as default, a critical box with only Ok, both showing their text as plain text over the
 * window they were given. A question's answer must follow from the button, key or close used.
 * onNextBox queues a timer before the dialog call blocks, and the modal loop that call runs fires
 * the timer, which checks and answers the box.
 */
#include "platform/widgets/QtDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace vastrel::platform {
namespace {

// Text with markup and a name from the disk: must show as written.
const QString Markup = QStringLiteral("<b>Report</b> & C:\\<i>x</i>");

// Once the next modal box is open, checks it with `inspect` and answers it
// with `answer`. A box that is still open long after the answer is closed by
// force and fails the test, so a lost key cannot hang the run.
void onNextBox(std::function<void(QMessageBox &)> inspect,
               std::function<void(QMessageBox &)> answer)
{
    // A zero timer runs inside the modal loop the dialog call starts, so it must be queued before
    // that call blocks.
    QTimer::singleShot(0, [inspect, answer]() {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            // The box is not modal yet, so try again at the next pass of the loop.
            onNextBox(inspect, answer);
            return;
        }
        inspect(*box);
        // The box is the watchdog's context, so the watchdog is dropped if the box goes away
        // first.
        QTimer::singleShot(5000, box, [box]() {
            ADD_FAILURE() << "the box did not close";
            box->done(0);
        });
        // The watchdog is armed first, so a key the box ignores still ends its loop within five
        // seconds.
        answer(*box);
    });
}

void press(QMessageBox &box, Qt::Key key)
{
    QTest::keyClick(&box, key);
}

TEST(QtDialogsTest, QuestionIsAPlainTextYesNoCancelBoxOverTheWindow)
{
    QWidget window;
    QtDialogs dialogs(&window);
    int seen = 0;
    onNextBox(
        [&](QMessageBox &box) {
            ++seen;
            EXPECT_EQ(box.icon(), QMessageBox::Question);
            EXPECT_EQ(box.standardButtons(),
                      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            // Because Yes is the default, Enter gives Answer::Yes in the next test.
            EXPECT_EQ(box.standardButton(box.defaultButton()), QMessageBox::Yes);
            EXPECT_EQ(box.windowTitle(), QStringLiteral("cmdGo_Click"));
            EXPECT_EQ(box.text(), Markup);
            EXPECT_EQ(box.textFormat(), Qt::PlainText);
            EXPECT_EQ(box.parentWidget(), &window);
        },
        [](QMessageBox &box) { press(box, Qt::Key_Escape); });
    // The check and the answer both run from within this call's modal loop.
    EXPECT_EQ(dialogs.question(Markup, QStringLiteral("cmdGo_Click")), Answer::Cancel);
    // One run of the check shows that exactly one box opened.
    EXPECT_EQ(seen, 1);
}

TEST(QtDialogsTest, QuestionAnswersByTheButtonChosen)
{
    struct Case {
        const char *how;
        std::function<void(QMessageBox &)> answer;
        Answer expected;
    };
    const Case cases[] = {
        {"Enter", [](QMessageBox &box) { press(box, Qt::Key_Return); }, Answer::Yes},
        {"Escape", [](QMessageBox &box) { press(box, Qt::Key_Escape); }, Answer::Cancel},
        {"close", [](QMessageBox &box) { box.close(); }, Answer::Cancel},
        {"No", [](QMessageBox &box) { box.button(QMessageBox::No)->click(); }, Answer::No},
        {"Cancel", [](QMessageBox &box) { box.button(QMessageBox::Cancel)->click(); },
         Answer::Cancel},
    };
    QtDialogs dialogs;
    for (const Case &c : cases) {
        int seen = 0;
        // A new pair is queued for each case, because each dialog call needs its own.
        onNextBox([&](QMessageBox &) { ++seen; }, c.answer);
        EXPECT_EQ(dialogs.question(QStringLiteral("Are you sure you want to exit?"),
                                   QStringLiteral("Vastrel")),
                  c.expected)
            << c.how;
        EXPECT_EQ(seen, 1) << c.how;
    }
}

TEST(QtDialogsTest, CriticalIsAPlainTextBoxWithOkOnly)
{
    QWidget window;
    QtDialogs dialogs(&window);
    const std::function<void(QMessageBox &)> answers[] = {
        [](QMessageBox &box) { press(box, Qt::Key_Return); },
        [](QMessageBox &box) { press(box, Qt::Key_Escape); },
        [](QMessageBox &box) { box.close(); },
    };
    for (const auto &answer : answers) {
        int seen = 0;
        onNextBox(
            [&](QMessageBox &box) {
                ++seen;
                EXPECT_EQ(box.icon(), QMessageBox::Critical);
                EXPECT_EQ(box.standardButtons(), QMessageBox::Ok);
                EXPECT_EQ(box.windowTitle(), QStringLiteral("subGetDir"));
                EXPECT_EQ(box.text(), Markup);
                EXPECT_EQ(box.textFormat(), Qt::PlainText);
                EXPECT_EQ(box.parentWidget(), &window);
            },
            answer);
        // A critical box gives no answer; returning at all shows that each way of dismissing
        // closed it.
        dialogs.critical(Markup, QStringLiteral("subGetDir"));
        EXPECT_EQ(seen, 1);
    }
}

} // namespace
} // namespace vastrel::platform
