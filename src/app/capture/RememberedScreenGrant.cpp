#include "app/capture/RememberedScreenGrant.h"

#include "app/core/HomeManger.h"
#include "app/core/SettingsKeys.h"

namespace lc {
namespace {

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

// The remembered display's id, when a display (not the extended one) is remembered.
std::optional<qint64> rememberedDisplay()
{
    HomeManger& home = HomeManger::shared();
    UserDefaults& storage = home.storage();
    if (!storage.boolValue(key(settings::kIsRememberScreenEnabled)).value_or(false)
        || storage.boolValue(key(settings::kIsRememberedScreenExtended)).value_or(false))
        return std::nullopt;
    return storage.integerValue(key(settings::kRememberedDisplayID));
}

void removeGrant()
{
    UserDefaults& storage = HomeManger::shared().storage();
    if (!storage.contains(key(settings::kRememberedScreenGrant)) && !storage.contains(key(settings::kRememberedScreenGrantDisplay)))
        return;
    storage.remove(key(settings::kRememberedScreenGrant));
    storage.remove(key(settings::kRememberedScreenGrantDisplay));
}

// A grant is kept only while a display is remembered: once the choice was forgotten or became the
// extended display, the grant goes.
void dropStale()
{
    if (!rememberedDisplay())
        removeGrant();
}

} // namespace

bool RememberedScreenGrant::remembers(const CaptureDisplay& display)
{
    // Asked before every capture of a display: a grant whose choice was forgotten since goes then.
    dropStale();
    return rememberedDisplay() == static_cast<qint64>(display.displayID);
}

QString RememberedScreenGrant::grant(const CaptureDisplay& display)
{
    UserDefaults& storage = HomeManger::shared().storage();
    if (!remembers(display) || storage.stringValue(key(settings::kRememberedScreenGrantDisplay)) != display.name)
        return {};
    return storage.stringValue(key(settings::kRememberedScreenGrant)).value_or(QString());
}

void RememberedScreenGrant::setGrant(const CaptureDisplay& display, const QString& grant)
{
    if (grant.isEmpty() || !remembers(display)) {
        removeGrant();
        return;
    }
    UserDefaults& storage = HomeManger::shared().storage();
    storage.set(key(settings::kRememberedScreenGrantDisplay), display.name);
    storage.set(key(settings::kRememberedScreenGrant), grant);
}

} // namespace lc
