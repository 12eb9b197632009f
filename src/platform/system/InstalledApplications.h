#pragma once

// The applications a user can pick for the allow list: every desktop entry in effect that is a
// user-facing application (not NoDisplay, not Hidden), once per desktop-file id, with its name in the
// user's language, sorted by name. Runs off the main thread (it reads files only).

#include "platform/system/DesktopEntries.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lc {

struct AppInfo {
    QString name;     // the entry's Name, or its id without ".desktop" when it has none
    QString bundleID; // the desktop-file id
    QString icon;     // the entry's Icon: a theme name or an absolute path; may be empty
    bool operator==(const AppInfo&) const = default;
};

class InstalledApplications {
public:
    // Sorted by name without regard to case; equal names keep the folders' order.
    static QList<AppInfo> scan(const QStringList& directories = DesktopEntries::applicationDirectories(),
                               const QString& locale = {});
    // The installed application with that desktop-file id; none when no folder has it in effect.
    static std::optional<AppInfo> resolve(const QString& bundleID,
                                          const QStringList& directories = DesktopEntries::applicationDirectories(),
                                          const QString& locale = {});
    // The name shown for an id that resolves to nothing: "org.example.Editor.desktop" gives "Editor".
    static QString fallbackName(const QString& bundleID);
};

} // namespace lc
