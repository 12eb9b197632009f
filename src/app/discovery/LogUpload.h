#pragma once

// Sending the application's log files to the log service when the user asks for it: the daily log files
// are packed into one ZIP archive (stored entries) in the log folder, the service is asked for an upload
// address, and the archive is put there. Only a success is shown (a toast); every other outcome goes to
// the log. Without a configured service the user is told so and nothing is sent. The handlers keep no
// reference to a page, so a late answer is handled whatever is shown by then. Main thread.

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace lc {

class LogUpload {
public:
    static constexpr const char* kArchivePrefix = "Linux_";
    // Calendar year: "YYYY" (the week-based year) would name 30 December 2024 as 2025-12-30.
    static constexpr const char* kTimeStampFormat = "yyyy-MM-dd-HH-mm-ss";
    static constexpr const char* kLogFilePrefix = "Lumacaster2";
    static constexpr const char* kLogFileExtension = "log";
    static constexpr const char* kSuccessKey = "UploadLogSuccess";
    static constexpr const char* kNotConfiguredKey = "UploadLogNotConfigured";

    struct Environment {
        // The log folder; the file logger's own when empty.
        QString logFolder;
        std::function<QDateTime()> now;
        std::function<QString()> machineName;
        std::function<QString()> uniqueId;
    };
    static Environment& environment();

    // The whole flow, started by "uploadLogFile" while the discovery page is shown.
    static void uploadLogFile();
    // The upload-address answer: uploads the archive, or logs "upload_url missing".
    static void handleLogUploadResponse(const QJsonObject& answer, const QString& zipPath);
    static void handleLogUploadRequestFailure();

    static QString archiveName(const QString& machine, const QDateTime& now);
    // A daily file of the file logger: extension "log" and a name that begins with kLogFilePrefix.
    static bool isLogFile(const QString& fileName);
    // The archive of the log files of `folder`, made at folder/name; none (logged) when it cannot be made.
    static std::optional<QString> makeArchive(const QString& folder, const QString& name);
    static QJsonObject requestBody(const QString& uniqueId, const QString& archiveName, quint64 archiveBytes);
};

} // namespace lc
