#include "platform/system/SystemInfo.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace lc;
using lc::test::writeFile;

TEST(SystemInfo, MachineNameIsTheKernelsOwn)
{
    QProcess uname;
    uname.start("uname", {"-m"});
    ASSERT_TRUE(uname.waitForFinished(30000));
    EXPECT_EQ(SystemInfo::machineName(), QString::fromUtf8(uname.readAllStandardOutput()).trimmed());
}

TEST(SystemInfo, OneValueFilesEndAtTheirFirstZeroByte)
{
    QTemporaryDir dir;
    EXPECT_EQ(SystemInfo::readValue(writeFile(dir, "model", QByteArray("Board Computer 7\0junk", 21))), "Board Computer 7");
    EXPECT_EQ(SystemInfo::readValue(writeFile(dir, "name", "Laptop X1\n")), "Laptop X1");
    EXPECT_EQ(SystemInfo::readValue(dir.path() + "/missing"), "");
}

TEST(SystemInfo, ListingValuesAreFoundByTheirKey)
{
    QTemporaryDir dir;
    const QString cpuinfo = writeFile(dir, "cpuinfo",
                                      "processor\t: 0\n"
                                      "vendor_id\t: SomeVendor\n"
                                      "model name\t: Example CPU @ 2.40GHz\n"
                                      "processor\t: 1\n"
                                      "model name\t: Example CPU @ 2.40GHz\n");
    EXPECT_EQ(SystemInfo::listingValue(cpuinfo, "model name"), "Example CPU @ 2.40GHz");
    EXPECT_EQ(SystemInfo::listingValue(cpuinfo, "model"), "");
    EXPECT_FALSE(SystemInfo::cpuBrandString().isEmpty());
    EXPECT_FALSE(SystemInfo::hardwareModel().isEmpty());
}

// Files below /proc say they hold nothing until they are read: the listing is read to its end all the same.
TEST(SystemInfo, ListingsOfTheKernelAreReadToTheirEnd)
{
    EXPECT_EQ(SystemInfo::listingValue("/proc/self/status", "Pid"), QString::number(::getpid()));
    // The last line of the listing counts too. It may be a counter of this thread's context switches, which a
    // busy machine moves between two reads: what the program read lies between the values read just before
    // and just after it.
    const auto lastLine = [] {
        QFile status("/proc/self/status");
        return status.open(QIODevice::ReadOnly) ? status.readAll().trimmed().split('\n').last() : QByteArray();
    };
    const QByteArray before = lastLine();
    const qsizetype colon = before.indexOf(':');
    ASSERT_GT(colon, 0);
    const QString read = SystemInfo::listingValue("/proc/self/status", QString::fromUtf8(before.left(colon)).trimmed());
    const QByteArray after = lastLine();
    const auto valueOf = [](const QByteArray& line) { return QString::fromUtf8(line.mid(line.indexOf(':') + 1)).trimmed(); };
    bool counter = false;
    const qulonglong count = read.toULongLong(&counter);
    if (counter) {
        EXPECT_GE(count, valueOf(before).toULongLong()) << read.toStdString();
        EXPECT_LE(count, valueOf(after).toULongLong()) << read.toStdString();
    } else {
        EXPECT_EQ(read, valueOf(before));
    }
    // The processor's name is the kernel's, not the machine name it falls back to.
    const QString model = SystemInfo::listingValue("/proc/cpuinfo", "model name");
    if (!model.isEmpty()) {
        EXPECT_EQ(SystemInfo::cpuBrandString(), model);
    }
}
