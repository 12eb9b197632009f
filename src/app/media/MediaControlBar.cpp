#include "app/media/MediaControlBar.h"

#include "app/core/ImageAsset.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>

#include <algorithm>

namespace lc {
namespace {

constexpr int kButtonSide = 40;
constexpr int kButtonLeft = 15;
constexpr int kTimeWidth = 60;
constexpr int kTimeHeight = 13;
constexpr int kSliderWidth = 287;
constexpr int kSliderHeight = 30;
constexpr double kBackgroundAlpha = 0.83;

} // namespace

MediaControlBar::MediaControlBar(QWidget* parent)
    : QWidget(parent),
      playButton_(new QPushButton(this)),
      currentTime_(makeTimeText()),
      slider_(new QSlider(Qt::Horizontal, this)),
      durationTime_(makeTimeText())
{
    setFixedSize(kWidth, kHeight);
    playButton_->setObjectName(QStringLiteral("playButton"));
    playButton_->setCheckable(true);
    playButton_->setFlat(true);
    playButton_->setIconSize(QSize(kButtonSide, kButtonSide));
    playButton_->setAccessibleName(QStringLiteral("Play"));
    playButton_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"
                                              "QPushButton:focus { border: 1px solid #8fb4ff; border-radius: 4px; }"));
    showPlayImage();
    connect(playButton_, &QPushButton::clicked, this, [this] { didSelectPlay(); });

    slider_->setObjectName(QStringLiteral("positionSlider"));
    slider_->setRange(0, 1);
    slider_->setAccessibleName(QStringLiteral("Position"));

    // Play button, position, slider, length, left to right, all centred on the bar's height. The time texts
    // take what the font needs; the slider gives up what they take beyond their usual width.
    const QFontMetrics metrics(currentTime_->font());
    const int timeWidth = std::max(kTimeWidth, metrics.horizontalAdvance(QStringLiteral("00:00:00")) + 4);
    const int timeHeight = std::max(kTimeHeight, metrics.height());
    const int sliderWidth = kSliderWidth - 2 * (timeWidth - kTimeWidth);
    playButton_->setGeometry(kButtonLeft, (kHeight - kButtonSide) / 2, kButtonSide, kButtonSide);
    const int timeTop = (kHeight - timeHeight) / 2;
    currentTime_->setGeometry(playButton_->geometry().right() + 1 + 10, timeTop, timeWidth, timeHeight);
    slider_->setGeometry(currentTime_->geometry().right() + 1 + 16, (kHeight - kSliderHeight) / 2, sliderWidth,
                         kSliderHeight);
    durationTime_->setGeometry(slider_->geometry().right() + 1 + 10, timeTop, timeWidth, timeHeight);
    setTabOrder(playButton_, slider_);
}

QLabel* MediaControlBar::makeTimeText()
{
    auto* label = new QLabel(QStringLiteral("00:00:00"), this);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPointSizeF(11);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    return label;
}

void MediaControlBar::setPlaying(bool on)
{
    playButton_->setChecked(on);
    showPlayImage();
}

void MediaControlBar::showPlayImage()
{
    const bool on = playButton_->isChecked();
    playButton_->setIcon(QIcon(ImageAsset::pixmap(on ? QStringLiteral("film_stop") : QStringLiteral("film_play"),
                                                   QSize(kButtonSide, kButtonSide))));
    playButton_->setAccessibleName(on ? QStringLiteral("Pause") : QStringLiteral("Play"));
}

void MediaControlBar::didSelectPlay()
{
    showPlayImage();
    if (delegate)
        delegate->didSelectPlay(playButton_->isChecked());
}

void MediaControlBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor black(Qt::black);
    black.setAlphaF(kBackgroundAlpha);
    painter.fillRect(rect(), black);
}

} // namespace lc
