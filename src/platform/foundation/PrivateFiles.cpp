#include "platform/foundation/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lc {
namespace {

mode_t modeOf(FileAccess access)
{
    switch (access) {
    case FileAccess::OwnerOnly: return PrivateFiles::kFileMode;
    case FileAccess::UserDocument: return PrivateFiles::kDocumentMode;
    case FileAccess::OwnerProgram: return PrivateFiles::kProgramMode;
    }
    return PrivateFiles::kFileMode;
}

// The file a path names once its symbolic links are followed: atomic writes replace that one.
QString linkTarget(const QString& linkOrPath)
{
    QString path = linkOrPath;
    for (int depth = 0; depth < 40 && QFileInfo(path).isSymLink(); ++depth)
        path = QFileInfo(path).symLinkTarget();
    return path;
}

constexpr const char* kTemporaryMark = ".tmp-";

// A file that follows the umask is made while no one has borrowed it; an owner-only file has no bits
// the umask could take away and does not wait.
std::unique_lock<std::mutex> umaskHeldFor(FileAccess access)
{
    std::unique_lock lock(PrivateFiles::umaskLock(), std::defer_lock);
    if (access == FileAccess::UserDocument)
        lock.lock();
    return lock;
}

QString describeErrno(int number)
{
    return QString::fromStdString(std::error_code(number, std::generic_category()).message());
}

bool fail(QString* error, const QString& what, int number)
{
    if (error)
        *error = what + QStringLiteral(": ") + describeErrno(number);
    return false;
}

bool isFolder(const QByteArray& path)
{
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool writeAll(int fd, const QByteArray& data)
{
    const char* next = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, next, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        next += written;
        left -= written;
    }
    return true;
}

// Makes a rename durable; a file system that cannot sync folders loses nothing but that guarantee.
void syncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

std::mutex& PrivateFiles::umaskLock()
{
    static std::mutex lock;
    return lock;
}

bool PrivateFiles::makeFolder(const QString& path, QString* error)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    const QByteArray native = QFile::encodeName(clean);
    if (isFolder(native))
        return true;
    const QString parent = QFileInfo(clean).path();
    if (parent != clean && !makeFolder(parent, error))
        return false;
    if (::mkdir(native.constData(), kFolderMode) == 0)
        return true;
    // Another thread or process may have made it in the meantime.
    if (errno == EEXIST && isFolder(native))
        return true;
    return fail(error, QStringLiteral("cannot create folder ") + clean, errno);
}

bool PrivateFiles::writeAtomically(const QString& linkOrPath, const QByteArray& data, FileAccess access,
                                   QString* error)
{
    // A settings file the user links from elsewhere stays a link: the file it names is replaced.
    const QString path = linkTarget(linkOrPath);
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary;
    int fd = -1;
    // A name of our own beside the target keeps the rename on one file system; O_EXCL makes sure the
    // file is ours and new, so it has the mode given here from its first moment.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = target + kTemporaryMark + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        const auto umask = umaskHeldFor(access);
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, modeOf(access));
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return fail(error, QStringLiteral("cannot create a file beside ") + path, errno);

    bool ok = writeAll(fd, data) && ::fsync(fd) == 0;
    int number = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        number = errno;
    }
    if (ok && ::rename(temporary.constData(), target.constData()) != 0) {
        ok = false;
        number = errno;
    }
    if (!ok) {
        ::unlink(temporary.constData());
        return fail(error, QStringLiteral("cannot write ") + path, number);
    }
    syncFolder(QFile::encodeName(QFileInfo(path).absolutePath()));
    return true;
}

int PrivateFiles::removeUnfinishedWrites(const QString& path, std::chrono::seconds olderThan)
{
    const QFileInfo target(linkTarget(path));
    const QDir folder = target.absoluteDir();
    const QString prefix = target.fileName() + QLatin1String(kTemporaryMark);
    const auto now = std::chrono::system_clock::now();
    int removed = 0;
    // Matched here rather than by a name filter, which Qt would turn into a regular expression to compile
    // (a noticeable part of the start-up, which calls this for every settings file).
    for (const QString& name : folder.entryList({}, QDir::Files | QDir::Hidden | QDir::System)) {
        if (!name.startsWith(prefix))
            continue;
        // Only the names writeAtomically() makes: the mark and a number in base 36.
        const QStringView random = QStringView(name).mid(prefix.size());
        if (random.isEmpty() || !std::all_of(random.begin(), random.end(), [](QChar c) {
                return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z');
            }))
            continue;
        const QByteArray native = QFile::encodeName(folder.filePath(name));
        struct stat info {};
        if (::lstat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid())
            continue;
        const auto changed = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec);
        if (now - changed < olderThan)
            continue;
        if (::unlink(native.constData()) == 0)
            ++removed;
    }
    return removed;
}

bool PrivateFiles::createNew(QFile& file, FileAccess access)
{
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (access == FileAccess::UserDocument)
        permissions |= QFile::ReadGroup | QFile::ReadOther;
    if (access == FileAccess::OwnerProgram)
        permissions |= QFile::ExeOwner;
    const auto umask = umaskHeldFor(access);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly, permissions);
}

bool PrivateFiles::ensureFile(const QString& path, FileAccess access, QString* error)
{
    const auto umask = umaskHeldFor(access);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                          modeOf(access));
    if (fd < 0)
        return fail(error, QStringLiteral("cannot create ") + path, errno);
    ::close(fd);
    return true;
}

PrivateFiles::Narrowed PrivateFiles::narrowTree(const QString& root, const QStringList& programs)
{
    QStringList programFiles;
    for (const QString& program : programs)
        if (const QString file = QFileInfo(program).canonicalFilePath(); !file.isEmpty())
            programFiles.append(file);
    const auto isProgram = [&programFiles](const QByteArray& path) {
        return !programFiles.isEmpty() && programFiles.contains(QFileInfo(QFile::decodeName(path)).canonicalFilePath());
    };
    Narrowed result;
    const auto narrow = [&result, &isProgram](const QByteArray& path, const struct stat& info, bool followed) {
        const bool folder = S_ISDIR(info.st_mode);
        const mode_t now = info.st_mode & 07777;
        mode_t allowed = kFileMode;
        if (folder)
            allowed = kFolderMode;
        else if (S_ISREG(info.st_mode) && isProgram(path))
            allowed = kProgramMode;
        const mode_t wanted = now & allowed;
        if (now == wanted)
            return;
        // Never through a link: a link planted in a folder that others could write must not redirect
        // the change to a file elsewhere.
        int changed = followed ? ::chmod(path.constData(), wanted)
                               : ::fchmodat(AT_FDCWD, path.constData(), wanted, AT_SYMLINK_NOFOLLOW);
        // Without /proc the C library cannot change a file without following links; the entry was
        // no link a moment ago, so look once more and change it by name.
        struct stat again {};
        if (changed != 0 && errno == EOPNOTSUPP && ::lstat(path.constData(), &again) == 0 && !S_ISLNK(again.st_mode))
            changed = ::chmod(path.constData(), wanted);
        if (changed != 0)
            result.refused.append(QFile::decodeName(path));
        else if (folder)
            ++result.folders;
        else
            ++result.files;
    };

    // The root itself may be a link the user made (a profile kept elsewhere); what it names is ours.
    const QByteArray rootPath = QFile::encodeName(root);
    struct stat rootInfo {};
    if (::stat(rootPath.constData(), &rootInfo) != 0)
        return result;
    narrow(rootPath, rootInfo, true);
    if (!S_ISDIR(rootInfo.st_mode))
        return result;

    namespace fs = std::filesystem;
    std::error_code walkError;
    fs::recursive_directory_iterator walk(fs::path(rootPath.toStdString()),
                                          fs::directory_options::skip_permission_denied, walkError);
    for (; !walkError && walk != fs::recursive_directory_iterator(); walk.increment(walkError)) {
        const QByteArray path = QByteArray::fromStdString(walk->path().string());
        struct stat info {};
        if (::lstat(path.constData(), &info) != 0 || S_ISLNK(info.st_mode))
            continue;
        narrow(path, info, false);
    }
    return result;
}

} // namespace lc
