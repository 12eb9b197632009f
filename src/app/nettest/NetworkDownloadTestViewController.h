#pragma once

// Step 2 of the network test: asks the board's HTTP service for a test identifier, downloads its test
// file into the Downloads folder and measures the speed from the bytes received and the time since the
// download began. Any end, good or bad, adds the speed rows and goes on to the port page; a download that
// fails, or an answer that is not a success, counts as 0.00 Mbps.

#include "app/nettest/NetworkTestPage.h"
#include "app/nettest/NetworkTestResult.h"
#include "app/nettest/NetworkTestStepView.h"

#include <QElapsedTimer>
#include <QPointer>

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QSaveFile;

namespace lc {

class NetworkDownloadTestView : public NetworkTestStepView {
    Q_OBJECT
public:
    explicit NetworkDownloadTestView(QWidget* parent = nullptr);
    QLabel* titleText() const { return titleText_; }
    QLabel* descriptionText() const { return descriptionText_; }
    QLabel* resultText() const { return resultText_; }

protected:
    void layoutContent() override;

private:
    QLabel* titleText_;
    QLabel* descriptionText_;
    QLabel* resultText_;
};

class NetworkDownloadTestViewController : public NetworkTestPage, public NetworkTestStepViewDelegate {
    Q_OBJECT
public:
    static constexpr const char* kTestFileName = "Lumacaster2_test.zip";
    static constexpr double kSpeedLimitMbps = 30.0;
    static constexpr quint16 kHttpPort = 8080;
    // The test identifier is a short word; a longer answer is not read.
    static constexpr qint64 kIdentifierLimitBytes = 4096;

    explicit NetworkDownloadTestViewController(QWidget* parent = nullptr);
    ~NetworkDownloadTestViewController() override;

    NetworkDownloadTestView* networkDownloadTestView() const { return networkDownloadTestView_; }

    void didSelectStop() override;
    void didBackClick() override;

    // Megabits (of 1,048,576 bits) per second.
    static double speedMbps(qint64 bytes, double elapsedSeconds);
    static QList<NetworkTestResult> rows(bool succeeded, double speedMbps);

protected:
    void viewDidAppear() override;

private:
    void getDownloadURL();
    void downloadFile(const QString& urlText);
    void downloadProgress(qint64 received, qint64 total);
    void downloadDidFinish(bool succeeded);

    NetworkDownloadTestView* networkDownloadTestView_;
    QNetworkAccessManager* network_;
    QPointer<QNetworkReply> request_;
    QSaveFile* file_ = nullptr;
    qint64 written_ = 0;
    bool tooLarge_ = false;
    bool writeFailed_ = false;
    QElapsedTimer startTime_;
    double latestSpeed_ = 0.0;
    bool started_ = false;
    bool finished_ = false;
};

} // namespace lc
