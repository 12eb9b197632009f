#include "app/core/HomeManger.h"
#include "app/core/SettingsKeys.h"

#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSysInfo>

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/inotify.h>
#include <unistd.h>

using namespace lc;

namespace {

// Settings on disk, in the test program's own config folder, started empty.
class SettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        UserDefaults::resetShared();
        QFile::remove(UserDefaults::standard().filePath());
        UserDefaults::resetShared();
        HomeManger::resetShared();
    }
    void TearDown() override
    {
        HomeManger::resetShared();
        QFile::remove(UserDefaults::standard().filePath());
        UserDefaults::resetShared();
    }

    // As after a restart: defaults and store read from disk again.
    static HomeManger& restart()
    {
        UserDefaults::resetShared();
        HomeManger::resetShared();
        return HomeManger::shared();
    }

    static HomeManger& store() { return HomeManger::shared(); }
    static void put(const char* key, const QJsonValue& value) { store().storage().set(key, value); }
};

QStringList codes(std::initializer_list<const char*> list)
{
    QStringList result;
    for (const char* code : list)
        result.append(code);
    return result;
}

} // namespace

TEST_F(SettingsTest, AbsentKeysReadAsTheirDefaults)
{
    HomeManger& s = store();
    EXPECT_TRUE(s.firstLaunchDate().isEmpty());
    EXPECT_EQ(s.skipVersion(), 0);
    EXPECT_FALSE(s.isScreenMirrorTutorial());
    EXPECT_FALSE(s.isDiscoveryTutorial());
    EXPECT_FALSE(s.isMCTutorial());
    EXPECT_FALSE(s.isSyncTutorial());
    EXPECT_TRUE(s.isHomeTutorialVersion().isEmpty());
    EXPECT_TRUE(s.isFirstCheckEulaVersion().isEmpty());
    EXPECT_TRUE(s.isFirstCheckTermsOfServiceVersion().isEmpty());
    EXPECT_TRUE(s.isFirstCheckPrivacyPolicyVersion().isEmpty());
    EXPECT_FALSE(s.isPrivacyPolicyAgreed());
    EXPECT_TRUE(s.connectHistoryArray().isEmpty());
    EXPECT_TRUE(s.favoriteListArray().isEmpty());
    EXPECT_EQ(s.deviceName(), QSysInfo::machineHostName());
    EXPECT_TRUE(s.allowBundleIDs().isEmpty());
    EXPECT_FALSE(s.isAllowListEnable());
    EXPECT_FALSE(s.rememberedDisplayID());
    EXPECT_EQ(&s.storage(), &UserDefaults::standard());
}

TEST_F(SettingsTest, EverySettingSurvivesARestart)
{
    put(settings::kFirstLaunchDate, "2025-09-02 10:00:00 +0000");
    put(settings::kSkipVersion, 2051);
    put(settings::kIsScreenMirrorTutorial, true);
    put(settings::kIsDiscoveryTutorial, true);
    put(settings::kIsMCTutorial, true);
    put(settings::kIsSyncTutorial, true);
    put(settings::kIsHomeTutorialVersion, HomeManger::HomeTutorialVersion);
    put(settings::kIsFirstCheckEulaVersion, HomeManger::EULADocumentVersion);
    put(settings::kIsFirstCheckTermsOfServiceVersion, HomeManger::TermsOfServiceDocumentVersion);
    put(settings::kIsFirstCheckPrivacyPolicyVersion, HomeManger::PrivacyPolicyDocumentVersion);
    put(settings::kIsPrivacyPolicyAgreed, true);
    put(settings::kDeviceName, "Meeting room laptop");
    put(settings::kAllowBundleIDs, QJsonArray{"org.example.Editor.desktop", "firefox.desktop"});
    put(settings::kIsAllowListEnable, true);
    put(settings::kRememberedDisplayID, 69733248);
    store().addConnectHistory("A1234567B");
    store().hostUID = "board-1";
    store().addFavorite();

    HomeManger& s = restart();
    EXPECT_EQ(s.firstLaunchDate(), "2025-09-02 10:00:00 +0000");
    EXPECT_EQ(s.skipVersion(), 2051);
    EXPECT_TRUE(s.isScreenMirrorTutorial());
    EXPECT_TRUE(s.isDiscoveryTutorial());
    EXPECT_TRUE(s.isMCTutorial());
    EXPECT_TRUE(s.isSyncTutorial());
    EXPECT_EQ(s.isHomeTutorialVersion(), "v.20260506");
    EXPECT_EQ(s.isFirstCheckEulaVersion(), "v.20250902");
    EXPECT_EQ(s.isFirstCheckTermsOfServiceVersion(), "v.20250902");
    EXPECT_EQ(s.isFirstCheckPrivacyPolicyVersion(), "v.20250902");
    EXPECT_TRUE(s.isPrivacyPolicyAgreed());
    EXPECT_EQ(s.deviceName(), "Meeting room laptop");
    EXPECT_EQ(s.allowBundleIDs(), codes({"org.example.Editor.desktop", "firefox.desktop"}));
    EXPECT_TRUE(s.isAllowListEnable());
    EXPECT_EQ(s.rememberedDisplayID(), std::optional<qint64>(69733248));
    EXPECT_EQ(s.connectHistoryArray(), codes({"A1234567B"}));
    EXPECT_EQ(s.favoriteListArray(), codes({"board-1"}));
    EXPECT_TRUE(s.hostUID.isEmpty()) << "session fields are not persisted";
}

TEST_F(SettingsTest, AStoredEmptyDeviceNameStaysEmpty)
{
    put(settings::kDeviceName, "");
    EXPECT_EQ(restart().deviceName(), "");
}

TEST_F(SettingsTest, AWronglyTypedValueReadsAsAbsentAndIsKept)
{
    test::LogCapture log;
    put(settings::kRememberedDisplayID, "69733248");
    put(settings::kSkipVersion, "12");
    put(settings::kIsMCTutorial, 1);
    put(settings::kConnectHistoryArray, QJsonArray{"A1234567B", 5});
    put(settings::kDeviceName, QJsonArray{"name"});
    put(settings::kIsSyncTutorial, true);
    put(settings::kFavoriteListArray, QJsonArray{"board-1"});

    HomeManger& s = restart();
    EXPECT_FALSE(s.rememberedDisplayID());
    EXPECT_EQ(s.skipVersion(), 0);
    EXPECT_FALSE(s.isMCTutorial());
    EXPECT_TRUE(s.connectHistoryArray().isEmpty());
    EXPECT_EQ(s.deviceName(), QSysInfo::machineHostName());
    // The other keys read as stored.
    EXPECT_TRUE(s.isSyncTutorial());
    EXPECT_EQ(s.favoriteListArray(), codes({"board-1"}));
    // Reading neither removes nor rewrites the odd values, and says what it met, once per key.
    s.rememberedDisplayID();
    EXPECT_EQ(s.storage().value(settings::kRememberedDisplayID), QJsonValue("69733248"));
    EXPECT_EQ(s.storage().value(settings::kConnectHistoryArray), (QJsonArray{"A1234567B", 5}));
    const auto lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("rememberedDisplayID") != std::string::npos; }),
              1);
    EXPECT_TRUE(log.contains("connectHistoryArray"));

    // A writer replaces the odd list and says so.
    s.addConnectHistory("C7654321D");
    EXPECT_EQ(s.connectHistoryArray(), codes({"C7654321D"}));
    EXPECT_TRUE(log.contains("replacing stored \"connectHistoryArray\""));
}

TEST_F(SettingsTest, HistoryKeepsTheFiveNewestCodesWithoutRepeats)
{
    struct Step {
        const char* code;
        QStringList expected;
    };
    const Step steps[] = {
        {"A", codes({"A"})},
        {"B", codes({"B", "A"})},
        {"C", codes({"C", "B", "A"})},
        {"D", codes({"D", "C", "B", "A"})},
        {"E", codes({"E", "D", "C", "B", "A"})},
        {"F", codes({"F", "E", "D", "C", "B"})},
        {"C", codes({"C", "F", "E", "D", "B"})},
        {"C", codes({"C", "F", "E", "D", "B"})},
        {"c", codes({"c", "C", "F", "E", "D"})},
    };
    for (const Step& step : steps) {
        store().addConnectHistory(step.code);
        EXPECT_EQ(store().connectHistoryArray(), step.expected) << step.code;
    }
    EXPECT_EQ(restart().connectHistoryArray(), steps[std::size(steps) - 1].expected);
}

TEST_F(SettingsTest, HistoryLongerThanFiveOnDiskIsTrimmedOnTheNextRecord)
{
    put(settings::kConnectHistoryArray, QJsonArray{"1", "2", "3", "4", "5", "6", "7", "2"});
    store().addConnectHistory("9");
    EXPECT_EQ(store().connectHistoryArray(), codes({"9", "1", "2", "3", "4"}));
}

// Whole replacements of one file in a folder, as the kernel sees them: a settings write creates a file
// beside the target and renames it over it, so every rename is a state of the file that a kill could leave.
class FileReplacements {
public:
    FileReplacements(const QString& folder, const QString& name) : name_(QFile::encodeName(name))
    {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        EXPECT_GE(fd_, 0);
        EXPECT_GE(inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    }
    ~FileReplacements() { ::close(fd_); }

    // Renames onto the file and writes into it in place since the watch began.
    int count()
    {
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t size; (size = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0 && name_ == event->name)
                    ++count_;
                at += sizeof(inotify_event) + event->len;
            }
        }
        return count_;
    }

private:
    QByteArray name_;
    int fd_ = -1;
    int count_ = 0;
};

TEST_F(SettingsTest, EachListUpdateIsOneWriteSoAKillLeavesTheOldOrTheNewList)
{
    struct Case {
        const char* name;
        const char* key;
        QStringList before;
        const char* entry;
        QStringList after;
    };
    QStringList twenty;
    for (int i = 1; i <= HomeManger::kFavoriteLimit; ++i)
        twenty.append(QString("uid-%1").arg(i));
    QStringList twentyNew = twenty.mid(0, HomeManger::kFavoriteLimit - 1);
    twentyNew.prepend("uid-new");
    const Case cases[] = {
        {"a new code", settings::kConnectHistoryArray, codes({"A", "B"}), "C", codes({"C", "A", "B"})},
        {"the code just used", settings::kConnectHistoryArray, codes({"A", "B", "C"}), "C", codes({"C", "A", "B"})},
        {"the only code again", settings::kConnectHistoryArray, codes({"A"}), "A", codes({"A"})},
        {"a code over the limit", settings::kConnectHistoryArray, codes({"A", "B", "C", "D", "E"}), "F",
         codes({"F", "A", "B", "C", "D"})},
        {"the only favourite again", settings::kFavoriteListArray, codes({"board-1"}), "board-1", codes({"board-1"})},
        {"a favourite moved up", settings::kFavoriteListArray, codes({"board-1", "board-2"}), "board-2",
         codes({"board-2", "board-1"})},
        {"a favourite over the limit", settings::kFavoriteListArray, twenty, "uid-new", twentyNew},
    };
    for (const Case& c : cases) {
        put(c.key, QJsonArray::fromStringList(c.before));
        HomeManger& s = restart();
        const QFileInfo file(s.storage().filePath());
        FileReplacements writes(file.absolutePath(), file.fileName());
        if (c.key == settings::kFavoriteListArray) {
            s.hostUID = c.entry;
            s.addFavorite();
        } else {
            s.addConnectHistory(c.entry);
        }
        // One write: before it the old list is on disk, after it the new one, and nothing in between.
        EXPECT_EQ(writes.count(), 1) << c.name;
        HomeManger& again = restart();
        const bool favourites = c.key == settings::kFavoriteListArray;
        EXPECT_EQ(favourites ? again.favoriteListArray() : again.connectHistoryArray(), c.after) << c.name;
    }
}

TEST_F(SettingsTest, FavouritesKeepTwentyMostRecentFirst)
{
    HomeManger& s = store();
    for (int i = 1; i <= 20; ++i) {
        s.hostUID = QString("uid-%1").arg(i);
        s.addFavorite();
    }
    ASSERT_EQ(s.favoriteListArray().size(), 20);
    EXPECT_EQ(s.favoriteListArray().front(), "uid-20");
    EXPECT_EQ(s.favoriteListArray().back(), "uid-1");

    s.hostUID = "uid-21";
    s.addFavorite();
    EXPECT_EQ(s.favoriteListArray().size(), 20);
    EXPECT_EQ(s.favoriteListArray().front(), "uid-21");
    EXPECT_FALSE(s.isFavorite("uid-1"));
    EXPECT_EQ(s.favoriteListArray().back(), "uid-2");

    // Reconnecting to a favourite moves it to the front without changing the count.
    s.hostUID = "uid-10";
    s.addFavorite();
    EXPECT_EQ(s.favoriteListArray().size(), 20);
    EXPECT_EQ(s.favoriteListArray().front(), "uid-10");
    EXPECT_EQ(s.favoriteListArray().count("uid-10"), 1);
    EXPECT_EQ(restart().favoriteListArray().front(), "uid-10");
}

TEST_F(SettingsTest, ToggleAddsAtTheFrontAndRemovesKeepingTheOrder)
{
    HomeManger& s = store();
    for (const char* uid : {"a", "b", "c"}) {
        s.hostUID = uid;
        s.addFavorite();
    }
    ASSERT_EQ(s.favoriteListArray(), codes({"c", "b", "a"}));

    s.hostUID = "d";
    EXPECT_FALSE(s.isFavorite("d"));
    s.toggleFavorite();
    EXPECT_EQ(s.favoriteListArray(), codes({"d", "c", "b", "a"}));
    EXPECT_TRUE(s.isFavorite("d"));
    s.toggleFavorite();
    EXPECT_EQ(s.favoriteListArray(), codes({"c", "b", "a"}));

    // Off and on again moves it to the front.
    s.hostUID = "a";
    s.toggleFavorite();
    EXPECT_EQ(s.favoriteListArray(), codes({"c", "b"}));
    s.toggleFavorite();
    EXPECT_EQ(s.favoriteListArray(), codes({"a", "c", "b"}));
}

TEST_F(SettingsTest, ABoardWithoutIdIsNeverAFavourite)
{
    HomeManger& s = store();
    s.hostUID.clear();
    s.toggleFavorite();
    s.addFavorite();
    EXPECT_TRUE(s.favoriteListArray().isEmpty());
    EXPECT_FALSE(s.isFavorite(""));
    EXPECT_FALSE(s.isFavorite("anything"));
}

TEST_F(SettingsTest, BoardListsSortFavouritesFirstThenByNameIgnoringCase)
{
    HomeManger& s = store();
    for (const char* uid : {"fav-z", "fav-m"}) {
        s.hostUID = uid;
        s.addFavorite();
    }
    auto board = [](std::optional<QString> name, std::optional<QString> uid) {
        return Service{std::move(name), QString("10.0.0.1"), std::move(uid)};
    };
    QList<Service> boards = {
        board(QString("delta"), QString("u4")),
        board(QString("Beta"), QString("u2")),
        board(QString("zulu"), QString("fav-z")),
        board(std::nullopt, QString("u5")),
        board(QString("alpha"), std::nullopt),
        board(QString("Mike"), QString("fav-m")),
        board(QString("Charlie"), QString("u3")),
    };
    std::stable_sort(boards.begin(), boards.end(),
                     [&s](const Service& a, const Service& b) { return s.sortDevices(a, b); });
    QStringList names;
    for (const Service& service : boards)
        names.append(service.name.value_or("<none>"));
    EXPECT_EQ(names, codes({"Mike", "zulu", "<none>", "alpha", "Beta", "Charlie", "delta"}));

    struct Pair {
        Service a, b;
        bool aFirst;
    };
    const Pair pairs[] = {
        {board(QString("alpha"), QString("u1")), board(QString("Beta"), QString("u2")), true},
        {board(QString("Beta"), QString("u2")), board(QString("alpha"), QString("u1")), false},
        {board(QString("Alpha"), QString("u1")), board(QString("beta"), QString("u2")), true},
        {board(QString("same"), QString("u1")), board(QString("SAME"), QString("u2")), false},
        {board(QString("zulu"), QString("fav-z")), board(QString("alpha"), QString("u1")), true},
        {board(QString("alpha"), QString("u1")), board(QString("zulu"), QString("fav-z")), false},
        {board(QString("zulu"), std::nullopt), board(QString("alpha"), QString("u1")), false},
    };
    for (const Pair& p : pairs)
        EXPECT_EQ(s.sortDevices(p.a, p.b), p.aFirst) << p.a.name->toStdString() << " vs " << p.b.name->toStdString();
}
