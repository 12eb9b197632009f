#pragma once

// One capture through the ScreenCast portal: the portal conversation as a state machine on the main
// thread (each step waits for the portal's Response signal), then a PipeWireVideoReceiver on the
// node the portal opened. The capture ends by itself, with the reason, when the user cancels the
// desktop's dialog, the desktop refuses, the desktop closes the session (Session::Closed) or the
// shared node goes away; the portal session is closed on every end.

#include "platform/capture/PipeWireVideoReceiver.h"
#include "platform/capture/PortalScreenSource.h"

#include <QObject>
#include <QVariantMap>

#include <memory>
#include <mutex>

namespace lc {

class PortalCaptureStream : public QObject, public CaptureStream {
    Q_OBJECT
public:
    enum class Step { idle, askingProperties, creatingSession, selectingSources, starting, openingRemote, streaming, ended };

    PortalCaptureStream(std::weak_ptr<PortalScreenSource> source, ContentFilter filter, StreamConfiguration configuration);
    ~PortalCaptureStream() override;

    std::optional<CaptureError> addStreamOutput(const std::shared_ptr<CaptureStreamOutput>& output,
                                                CaptureOutputType type) override;
    void startCapture() override;
    void stopCapture(Completion completion) override;
    void updateConfiguration(const StreamConfiguration& configuration, Completion completion) override;
    void updateContentFilter(const ContentFilter& filter, Completion completion) override;
    // A window's stream keeps the window's own size: what the node delivers, else what Start said.
    QSize contentSize() const override;

    Step step() const { return step_; }

private slots:
    void onResponse(uint response, const QVariantMap& results);
    void onSessionClosed(const QVariantMap& details);

private:
    void createSession(const std::optional<PortalScreenSource::Properties>& offered);
    void selectSources(const QVariantMap& results);
    void takeStreams(const QVariantMap& results);
    void request(const QString& method, const QList<QVariant>& arguments, QVariantMap options);
    void openRemote();
    void applyOutput();
    void fail(const CaptureError& error);
    void endSession();
    std::shared_ptr<CaptureStreamOutput> output();

    std::weak_ptr<PortalScreenSource> source_;
    ContentFilter filter_;
    StreamConfiguration configuration_;
    Step step_ = Step::idle;
    PortalScreenSource::Properties offered_;
    QString requestPath_;
    QString sessionHandle_;
    quint32 nodeId_ = 0;
    QSize startSize_;
    std::mutex outputMutex_;
    std::weak_ptr<CaptureStreamOutput> screenOutput_;
    std::unique_ptr<PipeWireVideoReceiver> receiver_;
};

} // namespace lc
