#pragma once

// Files the application keeps are the user's alone, as ssh and gpg keep theirs: folders 0700 and files
// 0600 whatever the umask. Each is created with its final mode, so no other account can open it in the
// moment between creation and a chmod. Files handed to the user (downloads, stills) follow the umask
// but are never executable and never writable by others.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>

class QFile;

namespace lc {

enum class FileAccess {
    OwnerOnly,    // 0600
    UserDocument, // 0644 less the umask
};

class PrivateFiles {
public:
    static constexpr unsigned kFolderMode = 0700;
    static constexpr unsigned kFileMode = 0600;
    static constexpr unsigned kDocumentMode = 0644;

    // Creates `path` and every missing folder above it with mode 0700; folders that exist are left as
    // they are. True when `path` is a folder afterwards.
    static bool makeFolder(const QString& path, QString* error = nullptr);

    // Replaces the file at `path` as a whole: the data goes to a new file beside it, created with the
    // access's mode, and that file is renamed over `path`. A failure leaves the old file untouched. When
    // `path` is a symbolic link, the file it names is replaced and the link stays.
    static bool writeAtomically(const QString& path, const QByteArray& data, FileAccess access,
                                QString* error = nullptr);

    // Removes what writes of `path` that never finished (the program was killed) left beside it: the new
    // files writeAtomically() names "<name>.tmp-<random>". Only those older than `olderThan` go, so a write
    // that another process runs at this moment keeps its file. Returns how many were removed.
    static int removeUnfinishedWrites(const QString& path, std::chrono::seconds olderThan = kUnfinishedWriteAge);
    static constexpr std::chrono::seconds kUnfinishedWriteAge{60};

    // Opens `file` for writing as a new file with the access's mode; fails when the name exists.
    static bool createNew(QFile& file, FileAccess access);

    // Creates an empty file at `path` with the access's mode unless something is there already.
    static bool ensureFile(const QString& path, FileAccess access, QString* error = nullptr);

    struct Narrowed {
        int folders = 0;
        int files = 0;
        // Entries whose rights could not be changed (another owner, a read-only file system).
        QStringList refused;
        bool changed() const { return folders > 0 || files > 0; }
    };
    // Removes group and other rights from `root` and everything below it, and the execute bits from
    // files. Symbolic links below `root` are neither followed nor changed.
    static Narrowed narrowTree(const QString& root);
};

} // namespace lc
