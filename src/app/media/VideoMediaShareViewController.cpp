#include "app/media/VideoMediaShareViewController.h"

#include "app/channel/MediaRegistry.h"
#include "app/channel/SocketManager.h"
#include "app/core/ImageAsset.h"
#include "app/core/MediaPickers.h"
#include "app/core/StringHelpers.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QBuffer>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <algorithm>

#include <cmath>
#include <limits>

namespace lc {
namespace {

constexpr int kBarBottom = 60;
constexpr int kJpegQuality = 90;
// The slider counts whole milliseconds in an int: about 24 days, far beyond any video.
constexpr double kLongestMs = std::numeric_limits<int>::max();

void sendType(const char* type)
{
    SocketManager::shared().send(QJsonObject{{QStringLiteral("type"), QString::fromLatin1(type)}});
}

// A number from the board, kept finite and within what the slider and the clock text can show.
std::optional<double> milliseconds(const QVariant& value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number) || value.typeId() == QMetaType::QString || value.typeId() == QMetaType::Bool)
        return std::nullopt;
    return std::clamp(number, 0.0, kLongestMs);
}

} // namespace

VideoMediaShareViewController::VideoMediaShareViewController(QWidget* parent)
    : MediaShareViewController(Kind{.playType = PlayMediaType::video,
                                    .category = CastCategory::video,
                                    .selectedNotification = MediaPickers::kVideoDidSelected,
                                    .fileButtonImage = "toolbar_photo_file_normal",
                                    .list = &HomeManger::videoListArray,
                                    .index = &HomeManger::videoListIndex,
                                    .lastIndex = &HomeManger::lastVideoListIndex,
                                    .resetsVideoTime = true},
                               parent),
      controlBar_(new MediaControlBar(this))
{
    controlBar_->setObjectName(QStringLiteral("controlBar"));
    controlBar_->delegate = this;
    QSlider* slider = controlBar_->slider();
    connect(slider, &QSlider::sliderPressed, this, [this] { sliderPressed(); });
    connect(slider, &QSlider::sliderReleased, this, [this] { sliderReleased(); });
    connect(slider, &QSlider::sliderMoved, this, [this](int value) {
        controlBar_->currentTime()->setText(formatDuration(value / 1000.0));
    });
    // Keys and clicks on the groove move the slider without a press: they seek at once.
    connect(slider, &QSlider::actionTriggered, this, [this, slider](int action) {
        if (action == QAbstractSlider::SliderMove || slider->isSliderDown())
            return;
        MainQueue::async(this, [this, slider] {
            controlBar_->currentTime()->setText(formatDuration(slider->value() / 1000.0));
            SocketManager::shared().send(QJsonObject{{QStringLiteral("type"), QStringLiteral("seekMedia")},
                                                     {QStringLiteral("timeMs"), slider->value()}});
        });
    });
}

void VideoMediaShareViewController::buildKind()
{
    controlBar_->raise();
    layoutBar();
    setTabOrder(nextButton(), controlBar_->playButton());
    setTabOrder(controlBar_->playButton(), controlBar_->slider());
    if (isFromScreenshot)
        SocketManager::shared().sendPlayMediaList(PlayMediaType::video);
}

void VideoMediaShareViewController::layoutBar()
{
    controlBar_->move((width() - MediaControlBar::kWidth) / 2, height() - kBarBottom - MediaControlBar::kHeight);
}

void VideoMediaShareViewController::resizeEvent(QResizeEvent* event)
{
    MediaShareViewController::resizeEvent(event);
    layoutBar();
}

QImage VideoMediaShareViewController::previewOf(const QString& path)
{
    MediaRegistry* registry = environment().registry;
    return registry ? registry->videoThumbnail(path) : ImageAsset::image(QStringLiteral("film_play"));
}

void VideoMediaShareViewController::showEntry(const QString& path)
{
    MediaShareViewController::showEntry(path);
    MediaRegistry* registry = environment().registry;
    const std::optional<double> length = registry ? registry->videoLengthMs(path) : std::nullopt;
    if (length)
        showOnBar(HomeManger::shared().videoTimeMs, std::min(*length, kLongestMs));
}

QImage VideoMediaShareViewController::requestPreview() const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (imageView()->image().isNull() || !imageView()->image().save(&buffer, "JPEG", kJpegQuality))
        return {};
    return QImage::fromData(bytes, "JPEG");
}

// The board's reports.

void VideoMediaShareViewController::handle(const QVariantMap& message)
{
    const QString type = message.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("mediaPlaybackTime")) {
        if (duration_ == 0)
            return;
        if (const auto timeMs = milliseconds(message.value(QStringLiteral("timeMs"))))
            setControlBar(*timeMs, 0);
        return;
    }
    if (type == QLatin1String("mediaPlaybackStatus")) {
        handleStatus(message);
        return;
    }
    MediaShareViewController::handle(message);
}

void VideoMediaShareViewController::handleStatus(const QVariantMap& message)
{
    const QVariant statusValue = message.value(QStringLiteral("status"));
    const auto timeMs = milliseconds(message.value(QStringLiteral("timeMs")));
    if (statusValue.typeId() != QMetaType::QString || !timeMs)
        return;
    const QString status = statusValue.toString();
    static const QStringList running{QStringLiteral("prepare"), QStringLiteral("play"), QStringLiteral("buffering"),
                                     QStringLiteral("seeking")};
    static const QStringList halted{QStringLiteral("pause"), QStringLiteral("complete"), QStringLiteral("stop")};
    if (!running.contains(status) && !halted.contains(status))
        return;
    isPlaying_ = running.contains(status);
    updateScreenshotButton(isPlaying_);
    if (status == QLatin1String("stop")) {
        closeCastWindow();
    } else if (status == QLatin1String("play")) {
        if (const auto length = milliseconds(message.value(QStringLiteral("duration")))) {
            MainQueue::async(this, [this] { controlBar_->setPlaying(true); });
            duration_ = *length;
            setControlBar(*timeMs, duration_);
        }
    } else {
        MainQueue::async(this, [this, on = isPlaying_] { controlBar_->setPlaying(on); });
        setControlBar(*timeMs, 0);
    }
    LC_LOG_INFO("[MediaSharing] media playback status: {})", status.toStdString());
}

void VideoMediaShareViewController::setControlBar(double timeMs, double durationMs)
{
    HomeManger::shared().videoTimeMs = timeMs;
    LC_LOG_DEBUG("[MediaSharing] setControlBar : {:f}", timeMs);
    MainQueue::async(this, [this, timeMs, durationMs] { showOnBar(timeMs, durationMs); });
}

void VideoMediaShareViewController::showOnBar(double timeMs, double durationMs)
{
    if (isSliderDragging_)
        return;
    QSlider* slider = controlBar_->slider();
    if (durationMs != 0) {
        slider->setMaximum(static_cast<int>(durationMs));
        // A click in the groove moves a tenth of the video (a second at least), as a player's does.
        slider->setPageStep(std::max(1000, static_cast<int>(durationMs / 10)));
        controlBar_->durationTime()->setText(formatDuration(durationMs / 1000));
    }
    const QSignalBlocker quiet(slider);
    slider->setValue(static_cast<int>(timeMs));
    controlBar_->currentTime()->setText(formatDuration(timeMs / 1000));
}

// The user's commands.

void VideoMediaShareViewController::didSelectPlay(bool on)
{
    if (!on) {
        sendType("pauseMedia");
        return;
    }
    if (controlBar_->slider()->value() == 0)
        SocketManager::shared().sendPlayMediaIndex(PlayMediaType::video);
    else
        sendType("resumeMedia");
}

void VideoMediaShareViewController::sliderPressed()
{
    isSliderDragging_ = true;
    sendType("pauseMedia");
    LC_LOG_DEBUG("[MediaControl] Slider value changed {}", controlBar_->slider()->value());
}

void VideoMediaShareViewController::sliderReleased()
{
    isSliderDragging_ = false;
    const int value = controlBar_->slider()->value();
    controlBar_->currentTime()->setText(formatDuration(value / 1000.0));
    SocketManager::shared().send(QJsonObject{{QStringLiteral("type"), QStringLiteral("seekMedia")},
                                             {QStringLiteral("timeMs"), value}});
    LC_LOG_DEBUG("[MediaControl] Slider value changed {}", value);
}

} // namespace lc
