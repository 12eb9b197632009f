// The sound server's client library makes its private folders by setting the process's umask for a
// moment. This program puts itself in front of umask() to hold each such borrowed mask a little longer,
// so that a file made on another thread in that moment shows it for certain instead of by chance.

#include "platform/audio/AudioDeviceList.h"
#include "platform/foundation/PrivateFiles.h"

#include "FileModes.h"
#include "PrivatePipeWire.h"
#include "TestUtil.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <dlfcn.h>
#include <sys/stat.h>

namespace {

std::atomic<bool> holdBorrowedMasks{false};
std::atomic<int> borrowedMasks{0};
std::atomic<std::thread::id> testThread{};

} // namespace

extern "C" mode_t umask(mode_t mask)
{
    using Umask = mode_t (*)(mode_t);
    static const auto real = reinterpret_cast<Umask>(::dlsym(RTLD_NEXT, "umask"));
    const mode_t previous = real(mask);
    if (holdBorrowedMasks && std::this_thread::get_id() != testThread.load() && mask != previous) {
        ++borrowedMasks;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return previous;
}

namespace lc {
namespace {

TEST(BorrowedUmask, FilesMadeWhileTheSoundServerLibraryConnectsFollowTheUsersUmask)
{
    test::PrivatePipeWire pipewire;
    LC_START_PRIVATE_PIPEWIRE(pipewire);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    test::UmaskScope mask{0022};

    testThread = std::this_thread::get_id();
    holdBorrowedMasks = true;
    std::atomic<bool> done{false};
    std::thread lister([&] {
        // Each call connects anew, which is when the library makes its folders.
        for (int call = 0; call < 5; ++call) {
            PulseAudioDeviceList list(QString::fromStdString(pipewire.pulseServer()));
            EXPECT_TRUE(list.devices());
        }
        done = true;
    });
    int made = 0;
    QStringList wrong;
    while (!done) {
        QFile file(folder.filePath(QString::number(made++)));
        ASSERT_TRUE(PrivateFiles::createNew(file, FileAccess::UserDocument));
        file.close();
        const int mode = test::modeOf(file.fileName());
        if (mode != 0644)
            wrong << file.fileName() + ' ' + test::octal(mode);
    }
    lister.join();
    holdBorrowedMasks = false;

    // Without a borrowed mask there would be nothing to see.
    ASSERT_GT(borrowedMasks.load(), 0);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " of " << made << " files, the first: "
                                 << wrong.mid(0, 3).join(", ").toStdString();
}

} // namespace
} // namespace lc
