#pragma once

// The desktop-file ids of the installed applications, from the XDG applications folders, so that a
// window can be named by the application that shows it ("debian-xterm.desktop", "XTerm").

#include <QString>

#include <vector>

namespace lc {

struct DesktopEntry {
    QString id;   // relative path below applications/, "/" turned into "-"
    QString name;
    QString startupWMClass;
    QString executable; // the base name of Exec's first word
};

class DesktopFileIndex {
public:
    // Reads $XDG_DATA_HOME/applications and each of $XDG_DATA_DIRS/applications; earlier folders win.
    void load();
    const std::vector<DesktopEntry>& entries() const { return entries_; }
    // The entry whose StartupWMClass, id or executable matches the window class or instance, or
    // failing that the program's executable name; none when nothing matches.
    const DesktopEntry* match(const QString& windowClass, const QString& windowInstance, const QString& executable) const;

private:
    std::vector<DesktopEntry> entries_;
};

} // namespace lc
