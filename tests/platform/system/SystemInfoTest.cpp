#include "platform/system/SystemInfo.h"

#include <QProcess>
#include <QTemporaryDir>

#include "TestUtil.h"

#include <gtest/gtest.h>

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
