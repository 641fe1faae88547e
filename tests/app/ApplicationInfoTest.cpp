// Who the program tells Qt it is: on Wayland the desktop entry's ID becomes
// the window's app_id, and it must name the desktop entry the project installs.

#include "app/ApplicationInfo.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <gtest/gtest.h>

namespace vastrel::app {
namespace {

TEST(ApplicationInfo, NamesTheProgramItsVersionAndItsDesktopEntry)
{
    // The version the program gives itself, against the build's own.
    describeApplication(productVersion());
    EXPECT_EQ(QGuiApplication::applicationName(), QStringLiteral("Vastrel"));
    EXPECT_EQ(QGuiApplication::applicationVersion(), QStringLiteral(VASTREL_PROJECT_VERSION));
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("io.github.vastrel.Vastrel"));
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral(VASTREL_SOURCE_DIR "/app/desktop/") +
                                  QGuiApplication::desktopFileName() +
                                  QStringLiteral(".desktop.in")));
}

} // namespace
} // namespace vastrel::app
