#include "platform/system/InstalledApplications.h"

#include <QCollator>

#include <algorithm>

namespace lc {
namespace {

constexpr QLatin1String kDesktopSuffix(".desktop");

AppInfo infoOf(const DesktopEntry& entry)
{
    QString name = entry.name.trimmed();
    if (name.isEmpty()) {
        name = entry.id;
        if (name.endsWith(kDesktopSuffix))
            name.chop(kDesktopSuffix.size());
    }
    return {name, entry.id, entry.icon};
}

} // namespace

QList<AppInfo> InstalledApplications::scan(const QStringList& directories, const QString& locale)
{
    QList<AppInfo> apps;
    for (const DesktopEntry& listed : DesktopEntries::all(directories)) {
        // Read again in the asked language when one is given.
        const auto entry = locale.isEmpty() ? std::optional<DesktopEntry>(listed)
                                            : DesktopEntries::read(listed.path, listed.id, locale);
        if (entry && entry->isUserFacingApplication())
            apps.push_back(infoOf(*entry));
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(apps.begin(), apps.end(),
                     [&](const AppInfo& a, const AppInfo& b) { return collator.compare(a.name, b.name) < 0; });
    return apps;
}

std::optional<AppInfo> InstalledApplications::resolve(const QString& bundleID, const QStringList& directories,
                                                      const QString& locale)
{
    const auto found = DesktopEntries::find(bundleID, directories);
    if (!found)
        return std::nullopt;
    const auto entry = locale.isEmpty() ? found : DesktopEntries::read(found->path, found->id, locale);
    if (!entry || !entry->isUserFacingApplication())
        return std::nullopt;
    return infoOf(*entry);
}

QString InstalledApplications::fallbackName(const QString& bundleID)
{
    QString id = bundleID;
    if (id.endsWith(kDesktopSuffix))
        id.chop(kDesktopSuffix.size());
    return id.section(QLatin1Char('.'), -1);
}

} // namespace lc
