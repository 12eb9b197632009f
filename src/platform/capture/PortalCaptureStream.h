#pragma once

// One capture through the ScreenCast portal: the portal conversation as a state machine on the main
// thread (each step waits for the portal's Response signal), then a PipeWireVideoReceiver on the
// node the portal opened.

#include "platform/capture/PipeWireVideoReceiver.h"
#include "platform/capture/ScreenSource.h"

#include <QObject>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

namespace lc {

class PortalScreenSource;

class PortalCaptureStream : public QObject, public CaptureStream {
    Q_OBJECT
public:
    enum class Step { idle, creatingSession, selectingSources, starting, openingRemote, streaming, ended };

    PortalCaptureStream(std::weak_ptr<PortalScreenSource> source, ContentFilter filter, StreamConfiguration configuration);
    ~PortalCaptureStream() override;

    std::optional<CaptureError> addStreamOutput(const std::shared_ptr<CaptureStreamOutput>& output,
                                                CaptureOutputType type) override;
    void startCapture() override;
    void stopCapture(Completion completion) override;
    void updateConfiguration(const StreamConfiguration& configuration, Completion completion) override;
    void updateContentFilter(const ContentFilter& filter, Completion completion) override;

    Step step() const { return step_; }

private slots:
    void onResponse(uint response, const QVariantMap& results);

private:
    void request(const QString& method, const QList<QVariant>& arguments, QVariantMap options);
    void openRemote();
    void fail(const QString& why);
    void endSession();
    std::shared_ptr<CaptureStreamOutput> output();

    std::weak_ptr<PortalScreenSource> source_;
    ContentFilter filter_;
    StreamConfiguration configuration_;
    Step step_ = Step::idle;
    QString requestPath_;
    QString sessionHandle_;
    quint32 nodeId_ = 0;
    std::mutex outputMutex_;
    std::weak_ptr<CaptureStreamOutput> screenOutput_;
    std::unique_ptr<PipeWireVideoReceiver> receiver_;
};

} // namespace lc
