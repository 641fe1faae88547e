// The window's boxes for the failures of a run: which failures raise one, the
// first three only, and what the run's end says of the rest.

#include "app/FailureBoxes.h"

#include "tests/doubles/ScriptedDialogs.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace vastrel::tests {
namespace {

using analysis::Lost;
using analysis::NotEntered;
using analysis::WalkFailure;

// `error` must outlive the failure, as the walk's text does the call.
WalkFailure failure(std::string_view error, Lost lost, NotEntered why = NotEntered::Failed)
{
    return {.error = error, .lost = lost, .why = why};
}

// Expected reasons and repeats raise no box; every other failure does, with
// the system's text and the path, titled "subGetDir", until the third.
TEST(FailureBoxes, BoxTheFirstThreeFailuresThatAreNoExpectedReason)
{
    ScriptedDialogs dialogs;
    app::FailureBoxes boxes(dialogs);
    boxes.failed(failure("", Lost::Folder, NotEntered::Denied));
    boxes.failed(failure("", Lost::Folder, NotEntered::Vanished));
    boxes.failed(failure("", Lost::Folder, NotEntered::Unsearchable));
    boxes.failed(failure("", Lost::Entries, NotEntered::Vanished));
    EXPECT_TRUE(dialogs.shown.empty());

    boxes.failed(failure("Bad message: /data/d1", Lost::Entries));
    WalkFailure again = failure("Bad message: /data/d1/x", Lost::Entries);
    again.firstOfFolder = false;
    again.repeated = true;
    boxes.failed(again);
    boxes.failed(failure("Too many open files: /data/d2", Lost::Folder));
    // Another subfolder of the same folder failing the same way: no box of
    // its own, but it is one more folder that could not be read.
    WalkFailure sibling = failure("Too many open files: /data/d3", Lost::Folder);
    sibling.repeated = true;
    boxes.failed(sibling);
    EXPECT_EQ(boxes.foldersWithoutBox(), 1u);
    boxes.failed(failure("Input/output error", Lost::Nothing));
    ASSERT_EQ(dialogs.shown.size(), 3u);
    EXPECT_EQ(dialogs.shown[0].text, "Bad message: /data/d1");
    EXPECT_EQ(dialogs.shown[1].text, "Too many open files: /data/d2");
    EXPECT_EQ(dialogs.shown[2].text, "Input/output error");
    for (const auto &box : dialogs.shown) {
        EXPECT_EQ(box.title, "subGetDir");
        EXPECT_FALSE(box.question);
    }

    // From now on no box: each folder that could not be read counts once;
    // a repeat, a failure that lost nothing and an expected reason do not.
    for (int i = 0; i < 10'000; ++i) {
        const std::string text = "Bad message: /data/e" + std::to_string(i);
        boxes.failed(failure(text, Lost::Folder));
    }
    boxes.failed(failure("Bad message: /data/f", Lost::Entries));
    boxes.failed(again);
    boxes.failed(failure("Input/output error", Lost::Nothing));
    boxes.failed(failure("", Lost::Folder, NotEntered::Denied));
    EXPECT_EQ(dialogs.shown.size(), 3u);
    EXPECT_EQ(boxes.foldersWithoutBox(), 10'002u);
}

TEST(FailureBoxes, TheRunsEndSumsUpTheFoldersWithoutABox)
{
    EXPECT_EQ(app::FailureBoxes::moreFoldersNote(0), QString());
    EXPECT_EQ(app::FailureBoxes::moreFoldersNote(1), "1 more folder could not be read");
    EXPECT_EQ(app::FailureBoxes::moreFoldersNote(10'001), "10001 more folders could not be read");
}

// The path in a box is shown as every name is: a newline in it made visible,
// and a name with a right-to-left override set apart, so that it can reverse
// neither the box's own text nor the path's end. The system's text before it
// is left as it is.
TEST(FailureBoxes, ShowThePathAsNamesAreShown)
{
    EXPECT_EQ(app::FailureBoxes::boxText("Input/output error: /volume/new\nline\xe2\x80\xae"
                                         "evil")
                  .toStdString(),
              "Input/output error: \u2068/volume/new\u240aline\u202e"
              "evil\u2069");
    EXPECT_EQ(app::FailureBoxes::boxText("Input/output error: /volume/plain name").toStdString(),
              "Input/output error: /volume/plain name");
    EXPECT_EQ(app::FailureBoxes::boxText("Out of memory").toStdString(), "Out of memory");
}

} // namespace
} // namespace vastrel::tests
