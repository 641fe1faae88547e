// A single-line box as a screen reader sees it, through QAccessible.

#include "platform/widgets/LineEditAccessible.h"

#include <QAccessible>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <limits>

namespace vastrel::platform {
namespace {

const QString figure = QStringLiteral("264,212 MB");

// A shown box holding a figure, as the window's result boxes do.
struct AccessibleBox : ::testing::Test {
    const bool installed = (installLineEditAccessibility(), true);
    QLineEdit box;

    AccessibleBox()
    {
        box.setText(figure);
        box.resize(200, 30);
        box.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
    }
    QAccessibleInterface *face() { return QAccessible::queryAccessibleInterface(&box); }
    QAccessibleTextInterface *text() { return face()->textInterface(); }
};

// The whole figure is one run of text attributes, from any of its offsets:
// a screen reader that joins the runs reads every character, the last too.
TEST_F(AccessibleBox, TellsTheWholeTextAsOneRunOfAttributes)
{
    ASSERT_TRUE(face() && text());
    EXPECT_EQ(face()->role(), QAccessible::EditableText);
    EXPECT_EQ(face()->text(QAccessible::Value), figure);
    const int count = int(figure.size());
    ASSERT_EQ(text()->characterCount(), count);
    for (int offset = 0; offset <= count; ++offset) {
        int start = -1, end = -1;
        EXPECT_TRUE(text()->attributes(offset, &start, &end).isEmpty());
        EXPECT_EQ(start, 0) << offset;
        EXPECT_EQ(end, count) << offset;
    }
    int start = 0, end = 0;
    text()->attributes(count + 1, &start, &end);
    EXPECT_EQ(start, -1);
    EXPECT_EQ(end, -1);
}

// Every unit before, at and after every offset, the text's end included, is
// answered (Qt's own reading looks for the word at the end for ever), and
// lies within the text. At the end, the word and the sentence are those of
// the last character; the cursor (-2) reads where it stands.
TEST_F(AccessibleBox, ReadsEveryUnitAtEveryOffsetUpToTheEnd)
{
    const int count = int(figure.size());
    using Reader = QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType, int *,
                                                         int *) const;
    for (const Reader read :
         {&QAccessibleTextInterface::textBeforeOffset, &QAccessibleTextInterface::textAtOffset,
          &QAccessibleTextInterface::textAfterOffset}) {
        for (const auto type :
             {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
              QAccessible::LineBoundary, QAccessible::ParagraphBoundary}) {
            for (int offset = -1; offset <= count + 1; ++offset) {
                int start = 0, end = 0;
                const QString unit = (text()->*read)(offset, type, &start, &end);
                if (start == -1) {
                    EXPECT_TRUE(unit.isEmpty());
                    continue;
                }
                EXPECT_TRUE(0 <= start && start <= end && end <= count) << offset;
                EXPECT_EQ(unit, figure.mid(start, end - start)) << offset;
            }
        }
    }
    int start = 0, end = 0;
    EXPECT_EQ(text()->textAtOffset(count, QAccessible::WordBoundary, &start, &end), "MB");
    EXPECT_EQ(start, 8);
    EXPECT_EQ(end, count);
    EXPECT_EQ(text()->textAtOffset(count, QAccessible::SentenceBoundary, &start, &end), figure);
    EXPECT_EQ(text()->textAtOffset(count, QAccessible::LineBoundary, &start, &end), figure);
    box.setCursorPosition(count);
    EXPECT_EQ(text()->textAtOffset(-2, QAccessible::WordBoundary, &start, &end), "MB");
    box.setCursorPosition(0);
    EXPECT_EQ(text()->textAtOffset(-2, QAccessible::WordBoundary, &start, &end), "264,212");
    EXPECT_TRUE(text()->textAfterOffset(count, QAccessible::WordBoundary, &start, &end).isEmpty());
    EXPECT_EQ(start, -1);
    // Offsets far outside the text ask for no character's place.
    for (const int outside : {-1, count, std::numeric_limits<int>::max()})
        EXPECT_TRUE(text()->characterRect(outside).isNull()) << outside;
}

// The cursor and the selection are the box's, both ways; a box that hides
// its text reads none; a screen reader cannot change the text.
TEST_F(AccessibleBox, FollowsTheCursorAndSelectionAndHidesAHiddenText)
{
    box.selectAll();
    int start = 0, end = 0;
    EXPECT_EQ(text()->selectionCount(), 1);
    text()->selection(0, &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, int(figure.size()));
    text()->setSelection(0, 4, 7);
    EXPECT_EQ(box.selectedText(), "212");
    text()->removeSelection(0);
    EXPECT_EQ(text()->selectionCount(), 0);
    text()->setCursorPosition(3);
    EXPECT_EQ(box.cursorPosition(), 3);
    EXPECT_EQ(text()->cursorPosition(), 3);
    EXPECT_EQ(face()->editableTextInterface(), nullptr);
    EXPECT_TRUE(face()->state().editable);
    box.setReadOnly(true);
    EXPECT_TRUE(face()->state().readOnly);
    EXPECT_FALSE(face()->state().editable);

    box.setEchoMode(QLineEdit::Password);
    EXPECT_TRUE(face()->state().passwordEdit);
    EXPECT_EQ(text()->characterCount(), 0);
    EXPECT_TRUE(text()->text(0, 5).isEmpty());
    EXPECT_EQ(face()->text(QAccessible::Value), QString(figure.size(), QLatin1Char('*')));
}

// Each character's place on the screen leads back to it, however the box
// aligns its text.
TEST_F(AccessibleBox, FindsEachCharactersPlaceAndTheCharacterAtAPlace)
{
    for (const auto alignment : {Qt::AlignLeft, Qt::AlignRight}) {
        box.setAlignment(alignment);
        for (int offset = 0; offset < figure.size(); ++offset) {
            const QRect place = text()->characterRect(offset);
            ASSERT_TRUE(place.isValid()) << offset;
            EXPECT_TRUE(face()->rect().contains(place)) << offset;
            EXPECT_EQ(text()->offsetAtPoint(QPoint(place.left() + 1, place.center().y())), offset)
                << offset << " aligned " << int(alignment);
        }
    }
    EXPECT_FALSE(text()->characterRect(int(figure.size())).isValid());
    EXPECT_EQ(text()->offsetAtPoint(face()->rect().bottomRight() + QPoint(10, 10)), -1);
}

} // namespace
} // namespace vastrel::platform
