#pragma once

// Downloads the installer of the newer version, showing the progress. It tries the worldwide and the
// second market's links in turn, three times each, and drops an attempt that made no progress for a
// whole 30 s watchdog period. A complete file (a 2xx answer with a body) is shown in the file manager
// and the application quits so that the user can install it; it is never opened or run. Anything else
// is a failed attempt and is never kept under the installer's name. When every attempt failed the
// sheet closes and the failure alert offers to try again.

#include "app/ui/AlertSheet.h"
#include "platform/foundation/Clock.h"

#include "app/update/UpdateSheet.h"

#include <QNetworkReply>
#include <QPointer>

class QNetworkAccessManager;
class QProgressBar;
class QSaveFile;
class QTextEdit;

namespace lc {

class DownloadSheet : public UpdateSheet {
    Q_OBJECT
public:
    static constexpr Duration kWatchdogInterval{30000};
    static constexpr qint64 kAttemptsPerLink = 3;

    explicit DownloadSheet(QWidget* parent = nullptr);
    ~DownloadSheet() override;

    QTextEdit* descriptionText() const { return descriptionText_; }
    QProgressBar* progressIndicator() const { return progressIndicator_; }
    ConfirmType confirmType() const { return confirmType_; }
    bool isDownloadProgress() const { return isDownloadProgress_; }
    bool isWatchdogRunning() const { return downloadTimer_.isActive(); }
    // The attempt running now, or null.
    QNetworkReply* request() const { return request_; }
    // Where the current attempt saves its file.
    QString destination() const { return destination_; }

    void checkOTA();
    void download(const QString& link);
    void downloadFailed();

protected:
    void reject() override;
    void layoutViews() override {}

private:
    void attemptFailed();
    void attemptSucceeded();
    void giveUp();
    void end(ConfirmType type);

    QTextEdit* descriptionText_;
    QProgressBar* progressIndicator_;
    QNetworkAccessManager* loader_;
    Timer downloadTimer_;
    QPointer<QNetworkReply> request_;
    QSaveFile* file_ = nullptr;
    QString destination_;
    ConfirmType confirmType_ = ConfirmType::close;
    bool isDownloadProgress_ = false;
};

} // namespace lc
