#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Log.h"

#include "FileModes.h"
#include "TestUtil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

using namespace lc;

namespace {

class UserDefaultsTest : public testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.path() + "/domain.json"; }
};

struct TypedCase {
    const char* json;
    bool isBool, isInteger, isDouble, isString, isStringList, isArray, isObject;
};

} // namespace

TEST_F(UserDefaultsTest, AValueOfAnotherTypeReadsAsAbsent)
{
    const TypedCase cases[] = {
        // json                 bool   int    double string list   array  object
        {"true",                true,  false, false, false, false, false, false},
        {"5",                   false, true,  true,  false, false, false, false},
        {"5.5",                 false, false, true,  false, false, false, false},
        {"\"5\"",               false, false, false, true,  false, false, false},
        {"[\"a\",\"b\"]",       false, false, false, false, true,  true,  false},
        {"[\"a\",1]",           false, false, false, false, false, true,  false},
        {"[]",                  false, false, false, false, true,  true,  false},
        {"{\"k\":1}",           false, false, false, false, false, false, true},
        {"null",                false, false, false, false, false, false, false},
        {"1e300",               false, false, true,  false, false, false, false},
        // Beyond what a 64-bit integer holds, in a damaged or hand-edited file: numbers, not integers.
        {"9223372036854775808", false, false, true,  false, false, false, false},
        {"-1e19",               false, false, true,  false, false, false, false},
        {"9000000000000000000", false, true,  true,  false, false, false, false},
        // Found by fuzz_SettingsFile: numbers beyond 64 bits, either side, and the largest exact double.
        {"-1e300",              false, false, true,  false, false, false, false},
        {"18446744073709551616", false, false, true, false, false, false, false},
        {"-9223372036854775809", false, false, true, false, false, false, false},
        {"9007199254740992",    false, true,  true,  false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("{\"key\":") + c.json + "}");
        file.close();
        const UserDefaults defaults(path());
        EXPECT_EQ(defaults.boolValue("key").has_value(), c.isBool);
        EXPECT_EQ(defaults.integerValue("key").has_value(), c.isInteger);
        EXPECT_EQ(defaults.doubleValue("key").has_value(), c.isDouble);
        EXPECT_EQ(defaults.stringValue("key").has_value(), c.isString);
        EXPECT_EQ(defaults.stringListValue("key").has_value(), c.isStringList);
        EXPECT_EQ(defaults.arrayValue("key").has_value(), c.isArray);
        EXPECT_EQ(defaults.objectValue("key").has_value(), c.isObject);
        EXPECT_FALSE(defaults.dataValue("key").has_value());
        EXPECT_FALSE(defaults.boolValue("missing").has_value());
    }
}

TEST_F(UserDefaultsTest, EveryWriteSurvivesARestart)
{
    {
        UserDefaults defaults(path());
        defaults.set("deviceName", "Studio Mac");
        defaults.set("isAllowListEnable", true);
        defaults.set("count", 42);
        defaults.setData("blob", QByteArray("\x00\xff\x10", 3));
        defaults.set("gone", 1);
        defaults.remove("gone");
        defaults.set(QJsonObject{{"history", QJsonArray()}, {"count", 43}, {"date", "2026-12-18 03:33:12"}});
        EXPECT_TRUE(defaults.synchronize());
    }
    const UserDefaults reread(path());
    EXPECT_EQ(reread.stringValue("deviceName"), "Studio Mac");
    EXPECT_EQ(reread.boolValue("isAllowListEnable"), true);
    EXPECT_EQ(reread.integerValue("count"), 43);
    EXPECT_EQ(reread.arrayValue("history"), QJsonArray());
    EXPECT_EQ(reread.stringValue("date"), "2026-12-18 03:33:12");
    EXPECT_EQ(reread.dataValue("blob"), QByteArray("\x00\xff\x10", 3));
    EXPECT_FALSE(reread.objectValue("blob").has_value());
    EXPECT_FALSE(reread.contains("gone"));
}

TEST_F(UserDefaultsTest, ConcurrentWritersLoseNothing)
{
    {
        UserDefaults defaults(path());
        std::vector<std::thread> writers;
        for (int t = 0; t < 4; ++t)
            writers.emplace_back([&, t] {
                for (int i = 0; i < 25; ++i)
                    defaults.set(QString("k%1_%2").arg(t).arg(i), i);
            });
        for (auto& writer : writers)
            writer.join();
    }
    const UserDefaults reread(path());
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 25; ++i)
            EXPECT_EQ(reread.integerValue(QString("k%1_%2").arg(t).arg(i)), i);
}

TEST_F(UserDefaultsTest, ADamagedFileIsKeptAsideNotOverwritten)
{
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"deviceName\": \"cut off");
    file.close();

    UserDefaults defaults(path());
    EXPECT_FALSE(defaults.contains("deviceName"));
    defaults.set("fresh", true);
    QFile aside(path() + ".corrupt");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), "{\"deviceName\": \"cut off");
    EXPECT_EQ(UserDefaults(path()).boolValue("fresh"), true);
}

TEST_F(UserDefaultsTest, WritesAKillCutShortAreRemovedOnTheNextStart)
{
    {
        UserDefaults defaults(path());
        defaults.set("deviceName", "Meeting room laptop");
    }
    // What a save killed between creating its new file and renaming it leaves, beside files that are not
    // such leftovers: a save another process runs right now, names of another form, another file's save.
    struct Entry {
        const char* name;
        bool old;
        bool removed;
    };
    const Entry entries[] = {
        {"domain.json.tmp-3k9v0qz1x2", true, true},
        {"domain.json.tmp-0", true, true},
        {"domain.json.tmp-5d2hw8", false, false},
        {"domain.json.tmp-notes.txt", true, false},
        {"domain.json.tmp-", true, false},
        {"other.json.tmp-3k9v0qz1x2", true, false},
    };
    const QDateTime longAgo = QDateTime::currentDateTime().addSecs(-3600);
    for (const Entry& entry : entries) {
        QFile file(dir.path() + "/" + entry.name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"deviceName\": \"Meeting room laptop\"}");
        // Written out first, so that the time set afterwards is the file's last change.
        file.flush();
        if (entry.old) {
            ASSERT_TRUE(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
        }
    }

    UserDefaults started(path());
    EXPECT_EQ(started.stringValue("deviceName"), "Meeting room laptop");
    for (const Entry& entry : entries)
        EXPECT_EQ(QFile::exists(dir.path() + "/" + entry.name), !entry.removed) << entry.name;
}

TEST_F(UserDefaultsTest, UnwritableFolderIsReportedBySynchronize)
{
    UserDefaults defaults("/proc/lumacaster2-not-writable/domain.json");
    defaults.set("x", 1);
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_EQ(defaults.integerValue("x"), 1);
}

TEST(UserDefaultsShared, StandardAndGroupSuiteLiveInTheIsolatedConfigFolder)
{
    UserDefaults::resetShared();
    UserDefaults::standard().set("deviceName", "A");
    UserDefaults::suite(UserDefaults::kGroupSuite).set("deviceName", "B");
    EXPECT_TRUE(UserDefaults::defaultDirectory().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
    UserDefaults::resetShared();
    EXPECT_EQ(UserDefaults::standard().stringValue("deviceName"), "A");
    EXPECT_EQ(UserDefaults::suite("group.com.Vexa.Quillpath").stringValue("deviceName"), "B");
    EXPECT_TRUE(QFile::exists(UserDefaults::defaultDirectory() + "/group.com.Vexa.Quillpath.json"));
}

TEST(UserDefaultsFiles, FolderAndFilesAreOwnerOnlyUnderAPermissiveUmask)
{
    for (const mode_t mask : {mode_t{0000}, mode_t{0022}}) {
        SCOPED_TRACE(test::octal(static_cast<int>(mask)).toStdString());
        QTemporaryDir dir;
        test::UmaskScope scope(mask);
        const QString path = dir.path() + "/config/Lumacaster2/Lumacaster2.json";
        {
            UserDefaults defaults(path);
            defaults.set("deviceName", "Studio");
            defaults.set("deviceName", "Studio 2"); // a rewrite keeps the rights
            EXPECT_TRUE(defaults.synchronize());
        }
        EXPECT_EQ(test::octal(test::modeOf(dir.path() + "/config")), "0700");
        EXPECT_EQ(test::octal(test::modeOf(dir.path() + "/config/Lumacaster2")), "0700");
        EXPECT_EQ(test::octal(test::modeOf(path)), "0600");
        EXPECT_EQ(QDir(dir.path() + "/config/Lumacaster2").entryList(QDir::Files), QStringList{"Lumacaster2.json"});

        // A damaged file set aside keeps its owner-only rights.
        QFile damaged(path);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write("{");
        damaged.close();
        UserDefaults reread(path);
        reread.set("fresh", true);
        EXPECT_EQ(test::octal(test::modeOf(path + ".corrupt")), "0600");
        EXPECT_EQ(test::octal(test::modeOf(path)), "0600");
    }
}

TEST(UserDefaultsSecrets, TheValueOfASecretKeyNeverReachesALogLine)
{
    const QString stored = QStringLiteral("StoredKey-4711xy");
    const QString written = QStringLiteral("WrittenKey-0815z");
    const QString suiteValue = QStringLiteral("SuiteKey-9999abc");
    const QString together = QStringLiteral("TogetherKey-77qq");
    Log::forgetSecrets();
    UserDefaults::resetShared();
    {
        // A value already on disk before the key is marked, one in a suite, one written afterwards.
        UserDefaults::standard().set("testSecretKey", stored);
        UserDefaults::suite(UserDefaults::kGroupSuite).set("testSecretKey", suiteValue);
        UserDefaults::standard().set("plainKey", "PlainValue-xyz");
    }
    UserDefaults::resetShared();
    UserDefaults::standard(); // loaded before the marking
    UserDefaults::markSecret("testSecretKey");
    EXPECT_TRUE(UserDefaults::isSecret("testSecretKey"));
    EXPECT_FALSE(UserDefaults::isSecret("plainKey"));
    UserDefaults::suite(UserDefaults::kGroupSuite); // loaded after it
    UserDefaults::suite(UserDefaults::kGroupSuite).set(QJsonObject{{"testSecretKey", together}, {"plainKey", 1}});
    UserDefaults::standard().set("testSecretKey", written);

    test::LogCapture capture;
    for (const QString& value : {stored, written, suiteValue, together})
        LC_LOG_WARN("[UserDefaultsTest] a careless line: {}", value);
    LC_LOG_WARN("[UserDefaultsTest] {}", UserDefaults::standard().stringValue("plainKey").value_or(QString()));
    const std::vector<std::string> lines = capture.lines();
    ASSERT_EQ(lines.size(), 5u);
    for (int index = 0; index < 4; ++index)
        EXPECT_EQ(lines[static_cast<size_t>(index)], "[UserDefaultsTest] a careless line: [redacted]");
    EXPECT_EQ(lines[4], "[UserDefaultsTest] PlainValue-xyz");
    // The value itself is kept as it was given.
    EXPECT_EQ(UserDefaults::standard().stringValue("testSecretKey"), written);
    Log::forgetSecrets();
    UserDefaults::resetShared();
}
