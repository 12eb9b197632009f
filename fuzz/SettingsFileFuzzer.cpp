// The settings file as the program finds it on disk, damaged in any way: reading never fails and gives the
// defaults for what it cannot use, a file that is not a JSON object is kept aside byte for byte, and the
// next write of the history or the favourites keeps every other setting the user had.

#include "FuzzSupport.h"

#include "app/core/HomeManger.h"
#include "app/core/SettingsKeys.h"

#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace lc;

namespace {

const QString kCode = QStringLiteral("A0000000A");
const QString kBoard = QStringLiteral("board-under-test");

QString settingsPath()
{
    return UserDefaults::defaultDirectory() + QStringLiteral("/Lumacaster2.json");
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void startAfresh()
{
    UserDefaults::resetShared(false);
    HomeManger::resetShared();
}

// Every reader the program has for the standard domain.
void readEverything(HomeManger& home)
{
    home.firstLaunchDate();
    home.skipVersion();
    home.isScreenMirrorTutorial();
    home.isDiscoveryTutorial();
    home.isMCTutorial();
    home.isSyncTutorial();
    home.isHomeTutorialVersion();
    home.isFirstCheckEulaVersion();
    home.isFirstCheckTermsOfServiceVersion();
    home.isFirstCheckPrivacyPolicyVersion();
    home.isPrivacyPolicyAgreed();
    home.connectHistoryArray();
    home.favoriteListArray();
    home.deviceName();
    home.allowBundleIDs();
    home.isAllowListEnable();
    home.rememberedDisplayID();
    UserDefaults& storage = home.storage();
    const QString keys[] = {QString::fromLatin1(settings::kIsAllowListInitialized),
                            QString::fromLatin1(settings::kIsRememberScreenEnabled),
                            QStringLiteral("mediaURLKey"), QStringLiteral("webRTCStunServerHost")};
    for (const QString& key : keys) {
        storage.boolValue(key);
        storage.integerValue(key);
        storage.doubleValue(key);
        storage.stringValue(key);
        storage.stringListValue(key);
        storage.objectValue(key);
        storage.dataValue(key);
    }
}

// The list that moving `entry` to the front of `before` should give.
QStringList movedToFront(QStringList before, const QString& entry, int limit)
{
    before.removeAll(entry);
    before.prepend(entry);
    return before.mid(0, limit);
}

std::optional<QStringList> stringList(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString())
            return std::nullopt;
        list.append(item.toString());
    }
    return list;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quietLogs();
    qputenv("XDG_CONFIG_HOME", (fuzz::scratchDirectory() + QStringLiteral("/config")).toUtf8());
    qputenv("HOME", fuzz::scratchDirectory().toUtf8());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = settingsPath();
    const QString aside = path + QStringLiteral(".corrupt");
    const QByteArray damaged(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QFile::remove(aside);
    startAfresh();
    // Written straight to disk, as a crash or another program would leave it.
    QDir().mkpath(UserDefaults::defaultDirectory());
    {
        QFile file(path);
        LC_FUZZ_EXPECT(file.open(QIODevice::WriteOnly) && file.write(damaged) == damaged.size(), QStringLiteral("scratch"));
    }

    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(damaged, &parseError);
    const bool usable = parseError.error == QJsonParseError::NoError && document.isObject();
    const QJsonObject before = document.object();

    startAfresh();
    HomeManger& home = HomeManger::shared();
    readEverything(home);
    if (!usable) {
        LC_FUZZ_EXPECT(readAll(aside) == damaged, QStringLiteral("a damaged file was not kept aside as it was"));
        LC_FUZZ_EXPECT(!QFile::exists(path), QStringLiteral("a damaged file stayed in place"));
    }

    const std::optional<QStringList> history = stringList(before.value(QLatin1String(settings::kConnectHistoryArray)));
    const std::optional<QStringList> favorites = stringList(before.value(QLatin1String(settings::kFavoriteListArray)));
    home.addConnectHistory(kCode);
    home.hostUID = kBoard;
    home.addFavorite();

    // What the next start reads.
    startAfresh();
    const QByteArray saved = readAll(path);
    const QJsonDocument reread = QJsonDocument::fromJson(saved, &parseError);
    LC_FUZZ_EXPECT(parseError.error == QJsonParseError::NoError && reread.isObject(), QStringLiteral("saved file is not JSON"));
    const QJsonObject after = reread.object();
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (it.key() == QLatin1String(settings::kConnectHistoryArray) || it.key() == QLatin1String(settings::kFavoriteListArray))
            continue;
        LC_FUZZ_EXPECT(after.value(it.key()) == it.value(), QStringLiteral("setting \"%1\" changed by an unrelated write").arg(it.key()));
    }
    HomeManger& next = HomeManger::shared();
    readEverything(next);
    LC_FUZZ_EXPECT(next.connectHistoryArray() == movedToFront(history.value_or(QStringList()), kCode, HomeManger::kConnectHistoryLimit),
                   QStringLiteral("history"));
    LC_FUZZ_EXPECT(next.favoriteListArray() == movedToFront(favorites.value_or(QStringList()), kBoard, HomeManger::kFavoriteLimit),
                   QStringLiteral("favourites"));
    return 0;
}
