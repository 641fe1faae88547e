#include <QApplication>
#include <gtest/gtest.h>

// Every test binary runs inside one QApplication, offscreen unless the caller
// chose a platform, so widget tests and model tests share one main.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
