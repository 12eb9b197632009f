#include "app/discovery/LogUpload.h"

#include "app/core/APIManager.h"
#include "app/core/HomeManger.h"
#include "app/core/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/system/DeviceIdentity.h"
#include "platform/system/SystemInfo.h"
#include "platform/system/ZipArchiveWriter.h"

#include <QDir>
#include <QFileInfo>

namespace lc {

LogUpload::Environment& LogUpload::environment()
{
    static Environment environment{
        .logFolder = {},
        .now = [] { return QDateTime::currentDateTime(); },
        .machineName = [] { return SystemInfo::machineName(); },
        .uniqueId = [] { return DeviceIdentity::deviceUUID(); },
    };
    return environment;
}

QString LogUpload::archiveName(const QString& machine, const QDateTime& now)
{
    return QString::fromLatin1(kArchivePrefix) + machine + '_' + now.toString(QString::fromLatin1(kTimeStampFormat))
           + QStringLiteral(".zip");
}

bool LogUpload::isLogFile(const QString& fileName)
{
    const QFileInfo info(fileName);
    return info.suffix() == QLatin1String(kLogFileExtension) && info.fileName().startsWith(QLatin1String(kLogFilePrefix));
}

QJsonObject LogUpload::requestBody(const QString& uniqueId, const QString& archiveName, quint64 archiveBytes)
{
    return {{QStringLiteral("site"), QStringLiteral("ww")},
            {QStringLiteral("unique_id"), uniqueId},
            {QStringLiteral("content_type"), QStringLiteral("application/zip")},
            {QStringLiteral("log_file"), archiveName},
            {QStringLiteral("size"), static_cast<qint64>(archiveBytes / 1024)}};
}

std::optional<QString> LogUpload::makeArchive(const QString& folder, const QString& name)
{
    const QDir directory(folder);
    if (!directory.exists()) {
        LC_LOG_ERROR("[LogUpload] Error while enumerating files {}: no such folder", folder);
        return std::nullopt;
    }
    const QStringList files = directory.entryList(QDir::Files, QDir::Name);
    LC_LOG_DEBUG("[LogUpload] fileURLs: {}", files.join(QStringLiteral(", ")));
    LC_LOG_DEBUG("[LogUpload] zipName:{}", name);
    const QString path = directory.filePath(name);
    ZipArchiveWriter archive;
    QString error;
    if (!archive.create(path, &error)) {
        LC_LOG_WARN("[LogUpload] cannot make {}: {}", path, error);
        return std::nullopt;
    }
    for (const QString& file : files) {
        if (!isLogFile(file))
            continue;
        if (!archive.addFile(directory.filePath(file), file, &error)) {
            LC_LOG_ERROR("[LogUpload] Creation of ZIP archive failed with error:{}", error);
            return std::nullopt;
        }
    }
    if (!archive.close(&error)) {
        LC_LOG_ERROR("[LogUpload] Creation of ZIP archive failed with error:{}", error);
        return std::nullopt;
    }
    return path;
}

void LogUpload::uploadLogFile()
{
    LC_LOG_DEBUG("[LogUpload] Uploading log files");
    if (!LogServiceSettings::current().isConfigured()) {
        LC_LOG_INFO("[LogUpload] no log service is configured on this computer; nothing is sent");
        HomeManger::showToast(Localization::localized(QString::fromLatin1(kNotConfiguredKey)));
        return;
    }
    Environment& env = environment();
    const QString folder =
        env.logFolder.isEmpty() ? QString::fromStdString(Log::defaultDirectory().string()) : env.logFolder;
    // What was logged up to now belongs in the archive.
    Log::flush();
    const QString name = archiveName(env.machineName(), env.now());
    const std::optional<QString> zip = makeArchive(folder, name);
    if (!zip)
        return;
    const QJsonObject body = requestBody(env.uniqueId(), name, APIManager::fileSize(*zip));
    APIManager::requestUploadURL(
        body, [zip = *zip](const QJsonObject& answer) { handleLogUploadResponse(answer, zip); },
        [](std::optional<QString>, std::optional<int>) { handleLogUploadRequestFailure(); });
}

void LogUpload::handleLogUploadResponse(const QJsonObject& answer, const QString& zipPath)
{
    const QJsonValue address = answer.value(QStringLiteral("upload_url"));
    if (answer.isEmpty() || !address.isString()) {
        LC_LOG_ERROR("[LogUpload] upload_url missing");
        return;
    }
    APIManager::uploadFile(
        zipPath, address.toString(),
        [] {
            LC_LOG_INFO("[LogUpload] Upload log files success");
            MainQueue::async([] { HomeManger::showToast(Localization::localized(QString::fromLatin1(kSuccessKey))); });
        },
        [](std::optional<QString>) { LC_LOG_INFO("[LogUpload] Upload log files failure"); });
}

void LogUpload::handleLogUploadRequestFailure()
{
    LC_LOG_ERROR("[LogUpload] requestLogUploadUrl failure");
}

} // namespace lc
