#include "tests/WaitFactor.h"

#include <QApplication>
#include <cstdio>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// As root the tests mount filesystems of their own (images, FUSE servers,
// bind mounts). They do so in a mount namespace of this process, so that a
// test binary that ends without its clean-up (a crash, a sanitizer stopping
// it, a kill) leaves no mount on the machine: the namespace goes with the
// process. Called while the process has one thread, as a namespace left
// later would be left by the calling thread alone.
void keepMountsToThisProcess()
{
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0)
        return;
    // Mounts made here are not passed on to the machine's namespace.
    ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
}

} // namespace

// Every test binary runs inside one QApplication, offscreen unless the caller
// chose a platform, so widget tests and model tests share one main.
int main(int argc, char **argv)
{
    if (vastrel::tests::waitFactor() == 0) {
        std::fprintf(stderr, "VASTREL_WAIT_FACTOR must be a whole number from 1 up\n");
        return 2;
    }
    keepMountsToThisProcess();
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
