#include "app/core/HomeManger.h"
#include "platform/foundation/MainQueue.h"

#include "app/core/SettingsKeys.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

#include <QJsonArray>
#include <QSysInfo>

#include <atomic>
#include <mutex>

namespace lc {
namespace {

std::mutex instanceMutex;
std::atomic<HomeManger*> instance{nullptr};

} // namespace

HomeManger& HomeManger::shared()
{
    if (HomeManger* existing = instance.load(std::memory_order_acquire))
        return *existing;
    std::lock_guard lock(instanceMutex);
    if (HomeManger* existing = instance.load(std::memory_order_relaxed))
        return *existing;
    auto* created = new HomeManger();
    instance.store(created, std::memory_order_release);
    return *created;
}

void HomeManger::resetShared()
{
    std::lock_guard lock(instanceMutex);
    delete instance.exchange(nullptr, std::memory_order_acq_rel);
}

HomeManger::HomeManger()
{
    nameCollator_.setCaseSensitivity(Qt::CaseInsensitive);
}

HomeManger::~HomeManger() = default;

void HomeManger::updateFeatureButtons()
{
    LC_ASSERT_MAIN_THREAD();
    const char* name = kEnableCategoryButtonNotification;
    if (isDoNotDisturbEnable && !isHost)
        name = kUpdateDoNotDisturbNotification;
    else if (needWaitClose || needWaitReady)
        name = kDisableCategoryButtonNotification;
    NotificationCenter::defaultCenter().post(QString::fromLatin1(name));
}

UserDefaults& HomeManger::storage()
{
    if (!storage_)
        storage_ = &UserDefaults::standard();
    return *storage_;
}

void HomeManger::reportWrongType(const char* key)
{
    const QString name = QString::fromLatin1(key);
    if (!storage().contains(name) || reportedWrongTypes_.contains(name))
        return;
    reportedWrongTypes_.insert(name);
    LC_LOG_WARN("[HomeManger] stored \"{}\" has an unexpected type; it reads as absent", name);
}

template <typename T>
T HomeManger::read(const char* key, std::optional<T> (UserDefaults::*getter)(const QString&) const, T fallback)
{
    if (auto value = (storage().*getter)(QString::fromLatin1(key)))
        return *value;
    reportWrongType(key);
    return fallback;
}

QString HomeManger::readString(const char* key)
{
    return read<QString>(key, &UserDefaults::stringValue, {});
}

bool HomeManger::readBool(const char* key)
{
    return read<bool>(key, &UserDefaults::boolValue, false);
}

qint64 HomeManger::readInteger(const char* key)
{
    return read<qint64>(key, &UserDefaults::integerValue, 0);
}

QStringList HomeManger::readStringList(const char* key)
{
    return read<QStringList>(key, &UserDefaults::stringListValue, {});
}

void HomeManger::writeList(const char* key, const QStringList& list)
{
    LC_ASSERT_MAIN_THREAD();
    const QString name = QString::fromLatin1(key);
    if (storage().contains(name) && !storage().stringListValue(name))
        LC_LOG_WARN("[HomeManger] replacing stored \"{}\" of an unexpected type", name);
    storage().set(name, QJsonArray::fromStringList(list));
    if (!storage().synchronize())
        LC_LOG_ERROR("[HomeManger] \"{}\" could not be saved", name);
}

QString HomeManger::firstLaunchDate() { return readString(settings::kFirstLaunchDate); }
qint64 HomeManger::skipVersion() { return readInteger(settings::kSkipVersion); }
bool HomeManger::isScreenMirrorTutorial() { return readBool(settings::kIsScreenMirrorTutorial); }
bool HomeManger::isDiscoveryTutorial() { return readBool(settings::kIsDiscoveryTutorial); }
bool HomeManger::isMCTutorial() { return readBool(settings::kIsMCTutorial); }
bool HomeManger::isSyncTutorial() { return readBool(settings::kIsSyncTutorial); }
QString HomeManger::isHomeTutorialVersion() { return readString(settings::kIsHomeTutorialVersion); }
QString HomeManger::isFirstCheckEulaVersion() { return readString(settings::kIsFirstCheckEulaVersion); }
QString HomeManger::isFirstCheckTermsOfServiceVersion()
{
    return readString(settings::kIsFirstCheckTermsOfServiceVersion);
}
QString HomeManger::isFirstCheckPrivacyPolicyVersion()
{
    return readString(settings::kIsFirstCheckPrivacyPolicyVersion);
}
bool HomeManger::isPrivacyPolicyAgreed() { return readBool(settings::kIsPrivacyPolicyAgreed); }
QStringList HomeManger::connectHistoryArray() { return readStringList(settings::kConnectHistoryArray); }
QStringList HomeManger::favoriteListArray() { return readStringList(settings::kFavoriteListArray); }
QStringList HomeManger::allowBundleIDs() { return readStringList(settings::kAllowBundleIDs); }
bool HomeManger::isAllowListEnable() { return readBool(settings::kIsAllowListEnable); }

QString HomeManger::deviceName()
{
    return read<QString>(settings::kDeviceName, &UserDefaults::stringValue, QSysInfo::machineHostName());
}

std::optional<qint64> HomeManger::rememberedDisplayID()
{
    auto value = storage().integerValue(QString::fromLatin1(settings::kRememberedDisplayID));
    if (!value)
        reportWrongType(settings::kRememberedDisplayID);
    return value;
}

// Every copy removed, the entry in front, the list trimmed to the limit, and all of it saved with one
// write: a kill at any moment leaves the old list or the new one on disk, never a step in between.
void HomeManger::moveToFront(const char* key, const QString& entry, int limit)
{
    QStringList list = readStringList(key);
    list.removeAll(entry);
    list.prepend(entry);
    if (list.size() > limit)
        list = list.mid(0, limit);
    writeList(key, list);
}

void HomeManger::addConnectHistory(const QString& code)
{
    LC_ASSERT_MAIN_THREAD();
    moveToFront(settings::kConnectHistoryArray, code, kConnectHistoryLimit);
}

void HomeManger::addFavorite()
{
    LC_ASSERT_MAIN_THREAD();
    // A board that reported no id cannot be told apart from other such boards.
    if (hostUID.isEmpty()) {
        LC_LOG_WARN("[HomeManger] the board has no id; not added to the favourites");
        return;
    }
    moveToFront(settings::kFavoriteListArray, hostUID, kFavoriteLimit);
}

void HomeManger::toggleFavorite()
{
    LC_ASSERT_MAIN_THREAD();
    if (!isFavorite(hostUID)) {
        addFavorite();
        return;
    }
    QStringList list = favoriteListArray();
    list.removeAll(hostUID);
    writeList(settings::kFavoriteListArray, list);
}

bool HomeManger::isFavorite(const QString& uid)
{
    return favoriteListArray().contains(uid);
}

bool HomeManger::sortDevices(const Service& a, const Service& b)
{
    const QStringList favorites = favoriteListArray();
    const bool aFavorite = a.uid && favorites.contains(*a.uid);
    const bool bFavorite = b.uid && favorites.contains(*b.uid);
    if (aFavorite != bFavorite)
        return aFavorite;
    return nameCollator_.compare(a.name.value_or(QString()), b.name.value_or(QString())) < 0;
}

} // namespace lc
