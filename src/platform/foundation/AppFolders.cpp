#include "platform/foundation/AppFolders.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/PrivateFiles.h"

#include <QDir>
#include <QStandardPaths>

namespace lc {
namespace {

// `variable` when it names an absolute path (the XDG rules ignore a relative one), else `fallback`.
QString baseFolder(const char* variable, const QString& fallback)
{
    const QString base = qEnvironmentVariable(variable);
    return !base.isEmpty() && QDir::isAbsolutePath(base) ? base : fallback;
}

QString inside(const QString& base)
{
    return base.isEmpty() ? QString() : base + QStringLiteral("/") + QString::fromLatin1(AppFolders::kName);
}

} // namespace

QString AppFolders::config()
{
    return inside(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

QString AppFolders::state()
{
    // Qt 6.4 has no state location yet.
    return inside(baseFolder("XDG_STATE_HOME", QDir::homePath() + QStringLiteral("/.local/state")));
}

QString AppFolders::data()
{
    return inside(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

QString AppFolders::cache()
{
    return inside(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
}

QString AppFolders::runtime()
{
    // Read directly: Qt's runtime location invents a folder in /tmp when the session has none.
    return inside(baseFolder("XDG_RUNTIME_DIR", QString()));
}

QStringList AppFolders::all()
{
    QStringList folders{config(), state(), data(), cache(), runtime()};
    folders.removeAll(QString());
    return folders;
}

void AppFolders::narrowToOwner(const QStringList& programs)
{
    PrivateFiles::Narrowed total;
    QStringList changedFolders;
    for (const QString& folder : all()) {
        const PrivateFiles::Narrowed narrowed = PrivateFiles::narrowTree(folder, programs);
        total.folders += narrowed.folders;
        total.files += narrowed.files;
        total.refused += narrowed.refused;
        if (narrowed.changed())
            changedFolders.append(folder);
    }
    if (total.changed())
        LC_LOG_INFO("[AppFolders] made private to this user (others had access): {} folders and {} files in {}",
                    total.folders, total.files, changedFolders.join(QStringLiteral(", ")));
    if (!total.refused.isEmpty())
        LC_LOG_WARN("[AppFolders] others keep access to {} entries whose rights this user cannot change, e.g. {}",
                    total.refused.size(), total.refused.first());
}

} // namespace lc
