#pragma once

// The desktop-file ids of the installed applications, from the XDG applications folders, so that a
// window can be named by the application that shows it ("debian-xterm.desktop", "XTerm").

#include <QString>
#include <QStringList>

#include <vector>

namespace lc {

struct WindowDesktopEntry {
    QString id;   // relative path below applications/, "/" turned into "-"
    QString name;
    QString startupWMClass;
    QString executable; // the base name of Exec's first word
};

class DesktopFileIndex {
public:
    // Reads $XDG_DATA_HOME/applications and each of $XDG_DATA_DIRS/applications; earlier folders win.
    void load();
    const std::vector<WindowDesktopEntry>& entries() const { return entries_; }
    // The entry whose id is the application id a toolkit set on the window ("org.example.Editor",
    // with or without ".desktop"), or whose StartupWMClass, id or executable matches the window class
    // or instance, or failing that the program's executable name; none when nothing matches.
    const WindowDesktopEntry* match(const QString& windowClass, const QString& windowInstance, const QString& executable,
                                    const QStringList& applicationIds = {}) const;

private:
    std::vector<WindowDesktopEntry> entries_;
};

} // namespace lc
