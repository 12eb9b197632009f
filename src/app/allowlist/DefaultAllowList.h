#pragma once

// The allow list a user starts with: browsers, office suites and note-taking applications, by the
// desktop-file ids their Debian packages, Flatpaks and vendors' packages install. Only those installed
// when the editor first opens are kept.

#include <QStringList>

namespace lc {

inline const QStringList& defaultAllowBundleIDs()
{
    static const QStringList ids{
        // Office suites
        QStringLiteral("libreoffice-startcenter.desktop"), QStringLiteral("libreoffice-writer.desktop"),
        QStringLiteral("libreoffice-calc.desktop"), QStringLiteral("libreoffice-impress.desktop"),
        QStringLiteral("libreoffice-draw.desktop"), QStringLiteral("org.libreoffice.LibreOffice.desktop"),
        QStringLiteral("onlyoffice-desktopeditors.desktop"), QStringLiteral("org.onlyoffice.desktopeditors.desktop"),
        QStringLiteral("wps-office-prometheus.desktop"), QStringLiteral("wps-office-wps.desktop"),
        QStringLiteral("wps-office-et.desktop"), QStringLiteral("wps-office-wpp.desktop"),
        QStringLiteral("org.gnome.Evince.desktop"), QStringLiteral("org.kde.okular.desktop"),
        // Browsers
        QStringLiteral("firefox-esr.desktop"), QStringLiteral("firefox.desktop"), QStringLiteral("org.mozilla.firefox.desktop"),
        QStringLiteral("chromium.desktop"), QStringLiteral("google-chrome.desktop"), QStringLiteral("com.google.Chrome.desktop"),
        QStringLiteral("brave-browser.desktop"), QStringLiteral("com.brave.Browser.desktop"),
        QStringLiteral("microsoft-edge.desktop"), QStringLiteral("com.microsoft.Edge.desktop"),
        QStringLiteral("opera.desktop"), QStringLiteral("org.gnome.Epiphany.desktop"),
        // Notes and whiteboards
        QStringLiteral("com.github.xournalpp.xournalpp.desktop"), QStringLiteral("md.obsidian.Obsidian.desktop"),
        QStringLiteral("obsidian.desktop"), QStringLiteral("net.cozic.joplin_desktop.desktop"),
        QStringLiteral("org.kde.kate.desktop"), QStringLiteral("org.gnome.TextEditor.desktop"),
        QStringLiteral("xmind.desktop"), QStringLiteral("org.kde.calligra.desktop")};
    return ids;
}

} // namespace lc
