#pragma once

// Where the application keeps what it writes for the user, following the XDG base directory rules:
// settings in the config folder, logs in the state folder, stills and other data in the data folder,
// throw-away files in the cache folder and sockets in the runtime folder. All of them are private to
// the user (see PrivateFiles).

#include <QString>
#include <QStringList>

namespace lc {

class AppFolders {
public:
    static constexpr const char* kName = "Lumacaster2";

    static QString config();
    static QString state();
    static QString data();
    static QString cache();
    // Empty when the session has no XDG_RUNTIME_DIR.
    static QString runtime();
    // Every folder above, those that can be named.
    static QStringList all();

    // Takes group and other rights away from every folder above and everything in it, and logs once
    // what it changed; `programs` the application installed stay runnable by the owner. Called at
    // start-up: a profile left readable by an older run becomes private.
    static void narrowToOwner(const QStringList& programs = {});
};

} // namespace lc
