#pragma once

// Installed applications as the desktop knows them: the .desktop files of the XDG applications folders.
// An application's identity is its desktop-file id ("org.example.Editor.desktop"): the file's path below
// an applications folder with "/" turned into "-". A folder earlier in the search order hides files of
// the same id in later ones, and an entry marked Hidden there removes the application altogether.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lc {

struct DesktopEntry {
    QString id;   // desktop-file id
    QString path; // the file that defines it
    QString type; // "Application", "Link", "Directory"
    QString name; // Name, in the user's language where the file has it
    QString genericName;
    QString icon;
    QString exec;
    bool noDisplay = false;
    bool hidden = false;

    // Shown among the user's applications: an application that is neither hidden nor kept out of menus.
    bool isUserFacingApplication() const { return type == QLatin1String("Application") && !noDisplay && !hidden; }
};

class DesktopEntries {
public:
    // $XDG_DATA_HOME/applications, then <dir>/applications for each of $XDG_DATA_DIRS, with the
    // XDG defaults when the variables are unset or empty.
    static QStringList applicationDirectories();

    // Reads the [Desktop Entry] group of `path`; none when the file cannot be read or has no such group.
    // `locale` picks localized keys ("de_DE@euro" tries de_DE@euro, de_DE, de@euro, de); the user's
    // locale when empty.
    static std::optional<DesktopEntry> read(const QString& path, const QString& id, const QString& locale = {});

    // The id of `path` below the applications folder `directory`, or empty when it lies elsewhere or
    // does not end in ".desktop".
    static QString desktopId(const QString& directory, const QString& path);

    // The entry in effect for `desktopId`: the first folder that has it wins; none when no folder has
    // it or the winning entry is Hidden.
    static std::optional<DesktopEntry> find(const QString& desktopId,
                                            const QStringList& directories = applicationDirectories());

    // Every entry in effect, once per id, in folder order and then by id; Hidden ones left out.
    static QList<DesktopEntry> all(const QStringList& directories = applicationDirectories());
};

} // namespace lc
