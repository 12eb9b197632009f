#include "platform/system/DeviceIdentity.h"
#include "platform/system/UserAccount.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "TestUtil.h"

#include <gtest/gtest.h>

using namespace lc;
using lc::test::writeFile;

namespace {


const QRegularExpression kUuidForm("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$");
const QDateTime kNow(QDate(2025, 9, 2), QTime(7, 5, 9, 42), Qt::LocalTime);

} // namespace

TEST(DeviceIdentity, MachineIdGivesAStableApplicationSpecificUuid)
{
    QTemporaryDir dir;
    const QByteArray machineId = "4f1c8b0e2a6d4c3b9e7f10a2b3c4d5e6";
    const QString path = writeFile(dir, "machine-id", machineId + "\n");

    const QString uuid = DeviceIdentity::deviceUUID({path}, kNow);
    EXPECT_TRUE(kUuidForm.match(uuid).hasMatch()) << uuid.toStdString();
    EXPECT_EQ(uuid, DeviceIdentity::deviceUUID({path}, kNow.addSecs(3600)));
    // The machine id itself never leaves the computer.
    EXPECT_FALSE(uuid.toLower().remove('-').contains(QString::fromLatin1(machineId).left(8)));
    EXPECT_NE(uuid, DeviceIdentity::applicationSpecificUUID("4f1c8b0e2a6d4c3b9e7f10a2b3c4d5e7"));
}

TEST(DeviceIdentity, FallsBackThroughThePathsThenToTheTimeStamp)
{
    QTemporaryDir dir;
    const QString good = writeFile(dir, "good", "00112233445566778899aabbccddeeff\n");
    struct Case {
        const char* what;
        QStringList paths;
        bool timeStamp;
    };
    const std::vector<Case> cases = {
        {"missing file", {dir.filePath("none")}, true},
        {"empty file", {writeFile(dir, "empty", "")}, true},
        {"too short", {writeFile(dir, "short", "0011223344")}, true},
        {"not hexadecimal", {writeFile(dir, "nothex", "zz112233445566778899aabbccddeeff")}, true},
        {"second path used", {dir.filePath("none"), good}, false},
    };
    for (const Case& c : cases) {
        const QString uuid = DeviceIdentity::deviceUUID(c.paths, kNow);
        if (c.timeStamp)
            EXPECT_EQ(uuid, "20250902-070509042") << c.what;
        else
            EXPECT_TRUE(kUuidForm.match(uuid).hasMatch()) << c.what;
    }
}

TEST(DeviceIdentity, TimeStampHasTheEighteenCharacterForm)
{
    const QString stamp = DeviceIdentity::timeStamp(QDateTime::currentDateTime());
    EXPECT_EQ(stamp.size(), 18);
    EXPECT_TRUE(QRegularExpression("^\\d{8}-\\d{9}$").match(stamp).hasMatch()) << stamp.toStdString();
    EXPECT_EQ(DeviceIdentity::timeStamp(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999), Qt::LocalTime)),
              "19991231-235959999");
}

TEST(UserAccount, AdministratorGroups)
{
    struct Case {
        QStringList groups;
        bool admin;
    };
    const std::vector<Case> cases = {
        {{}, false},
        {{"users", "audio"}, false},
        {{"users", "sudo"}, true},
        {{"wheel"}, true},
        {{"admin", "video"}, true},
        {{"sudoers", "Admin"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UserAccount::isAdministratorGroupAmong(c.groups), c.admin) << c.groups.join(',').toStdString();
    EXPECT_FALSE(UserAccount::currentUserGroups().isEmpty());
}
