#include "app/core/AudioDriverFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace lc {
namespace {

QString folderOf(const QString& applicationDir)
{
    return applicationDir.isEmpty() ? QCoreApplication::applicationDirPath() : applicationDir;
}

QString firstExisting(const QStringList& folders, const char* name)
{
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(name));
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

} // namespace

QStringList AudioDriverFiles::moduleFolders(const QString& applicationDir)
{
    const QString app = folderOf(applicationDir);
    return {app, QDir::cleanPath(app + QStringLiteral("/../lib/lumacaster2")),
            QDir::cleanPath(app + QStringLiteral("/../audio-driver"))};
}

QStringList AudioDriverFiles::hostFolders(const QString& applicationDir)
{
    const QString app = folderOf(applicationDir);
    return {app, QDir::cleanPath(app + QStringLiteral("/../audio-driver"))};
}

std::optional<AudioDriverFiles> AudioDriverFiles::carried(const QString& applicationDir)
{
    AudioDriverFiles files;
    files.host = firstExisting(hostFolders(applicationDir), kHostName);
    // Both modules from one folder, so the two always come from the same build.
    for (const QString& folder : moduleFolders(applicationDir)) {
        const QString speakers = QDir(folder).filePath(QString::fromLatin1(kSpeakersName));
        const QString microphone = QDir(folder).filePath(QString::fromLatin1(kMicrophoneName));
        if (QFileInfo(speakers).isFile() && QFileInfo(microphone).isFile()) {
            files.speakers = speakers;
            files.microphone = microphone;
            break;
        }
    }
    if (files.host.isEmpty() || files.speakers.isEmpty())
        return std::nullopt;
    return files;
}

QString AudioDriverFiles::speakersPath(const QString& applicationDir)
{
    const QString found = firstExisting(moduleFolders(applicationDir), kSpeakersName);
    return found.isEmpty() ? QDir(folderOf(applicationDir)).filePath(QString::fromLatin1(kSpeakersName)) : found;
}

} // namespace lc
