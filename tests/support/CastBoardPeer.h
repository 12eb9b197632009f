#pragma once

// The board's side of a screen cast over WebRTC in the end-to-end tests: a second client of the engine
// that answers the program's offer through the fake board and decodes the pictures it receives.

#include "FakeBoard.h"
#include "WebRTCTestPeers.h"

#include "app/capture/PixelBufferRenderer.h"
#include "app/capture/RTCClient.h"
#include "platform/foundation/MainQueue.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QJsonObject>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace lc::test {

inline QRgb rgbOfI420(const PixelBuffer& frame, int x, int y)
{
    const double luma = frame.plane(0)[y * frame.stride(0) + x];
    const double u = frame.plane(1)[(y / 2) * frame.stride(1) + x / 2] - 128.0;
    const double v = frame.plane(2)[(y / 2) * frame.stride(2) + x / 2] - 128.0;
    const double c = (luma - 16) * 1.164;
    auto clamp = [](double value) { return std::clamp(static_cast<int>(value + 0.5), 0, 255); };
    return qRgb(clamp(c + 1.596 * v), clamp(c - 0.392 * u - 0.813 * v), clamp(c + 2.017 * u));
}

inline int threadsOf(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return -1;
}

// The board's side of the call: answers the program's offer and decodes the pictures it receives.
class BoardPeer {
public:
    explicit BoardPeer(FakeBoard& board) : board_(board)
    {
        client = RTCClient::create({}, true, false);
        client->setDelegate(reports);
        reports->onAnswer = [this](const QString& sdp) {
            MainQueue::async([this, sdp] {
                board_.sendJson({{"type", "answer"}, {"sdp", sdp}});
            });
        };
        reports->onCandidate = [this](const IceCandidate& candidate) {
            MainQueue::async([this, candidate] {
                board_.sendJson({{"type", "candidate"}, {"candidate", candidate.sdp}, {"id", candidate.sdpMid},
                                 {"label", candidate.sdpMLineIndex}});
            });
        };
        // Pictures arrive on the engine's own thread and may still come while the peer goes away: what
        // they write is shared with that thread, never owned by the peer alone.
        renderer->onFrameReceived = [seen = seen_](const PixelBuffer& frame, MediaTime) {
            std::lock_guard lock(seen->mutex);
            ++seen->frames;
            seen->size = QSize(frame.width(), frame.height());
            if (frame.format() != PixelFormat::I420)
                return;
            seen->centre = rgbOfI420(frame, frame.width() / 2, frame.height() / 2);
            if (seen->watched && seen->watched->x() < frame.width() && seen->watched->y() < frame.height())
                seen->watchedColours.push_back(rgbOfI420(frame, seen->watched->x(), seen->watched->y()));
            seen->last = frame;
        };
        reports->onRemoteTrack = [renderer = renderer](const std::shared_ptr<VideoTrack>& track) {
            track->addRenderer(renderer);
        };
        client->startConnection();
    }
    ~BoardPeer() { client->disconnect(); }

    void take(const QJsonObject& message)
    {
        const QString type = message.value("type").toString();
        if (type == QLatin1String("offer"))
            client->receiveOffer(message.value("sdp").toString());
        else if (type == QLatin1String("candidate"))
            client->receiveCandidate(IceCandidate{message.value("candidate").toString(), message.value("label").toInt(),
                                                  message.value("id").toString()});
    }
    int frames() const
    {
        std::lock_guard lock(seen_->mutex);
        return seen_->frames;
    }
    QSize size() const
    {
        std::lock_guard lock(seen_->mutex);
        return seen_->size;
    }
    QRgb centre() const
    {
        std::lock_guard lock(seen_->mutex);
        return seen_->centre;
    }
    // From now on the colour at `point` of every decoded picture is kept, the ones kept so far dropped.
    void watch(QPoint point)
    {
        std::lock_guard lock(seen_->mutex);
        seen_->watched = point;
        seen_->watchedColours.clear();
    }
    // The colours at the watched point, one per picture decoded since watch().
    std::vector<QRgb> watchedColours() const
    {
        std::lock_guard lock(seen_->mutex);
        return seen_->watchedColours;
    }
    // The last decoded picture, every `step`-th pixel of it in both directions.
    QImage picture(int step) const
    {
        std::lock_guard lock(seen_->mutex);
        const PixelBuffer& last = seen_->last;
        if (last.width() <= 0)
            return {};
        QImage image(last.width() / step, last.height() / step, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, rgbOfI420(last, x * step, y * step));
        return image;
    }

    std::shared_ptr<RecordingDelegate> reports = std::make_shared<RecordingDelegate>();
    std::shared_ptr<PixelBufferRenderer> renderer = std::make_shared<PixelBufferRenderer>();
    std::shared_ptr<RTCClient> client;

private:
    struct Seen {
        std::mutex mutex;
        int frames = 0;
        QSize size;
        QRgb centre = 0;
        std::optional<QPoint> watched;
        std::vector<QRgb> watchedColours;
        PixelBuffer last;
    };
    FakeBoard& board_;
    std::shared_ptr<Seen> seen_ = std::make_shared<Seen>();
};


// The colour at a pixel of a picture the peer decoded, `tolerance` apart per channel.
inline bool nearColour(QRgb a, const QColor& b, int tolerance)
{
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance
           && std::abs(qBlue(a) - b.blue()) <= tolerance;
}

} // namespace lc::test
