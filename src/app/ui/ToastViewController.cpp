#include "app/ui/ToastViewController.h"

#include "app/ui/OverlayWindowShape.h"
#include "app/ui/Palette.h"
#include "platform/foundation/MainQueue.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>

namespace lc {

ToastViewController::ToastViewController()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      toastText_(new QLabel(this))
{
    // A child of the toast, which keeps the window shaped to its rounded outline from now on.
    new OverlayWindowShape(this, [this] {
        const QRegion rounded(outline().toFillPolygon().toPolygon());
        return OverlayWindowShape::Regions{rounded, rounded};
    });
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);

    toastText_->setAlignment(Qt::AlignCenter);
    toastText_->setTextInteractionFlags(Qt::NoTextInteraction);
    QFont font = toastText_->font();
    font.setPixelSize(13);
    toastText_->setFont(font);
    QPalette palette = toastText_->palette();
    palette.setColor(QPalette::WindowText, Palette::linkBlue());
    toastText_->setPalette(palette);
}

void ToastViewController::showToast(const QString& text)
{
    MainQueue::async([text] { showToastWindow(text); });
}

ToastViewController* ToastViewController::showToastWindow(const QString& text)
{
    auto* toast = new ToastViewController;
    toast->toastText_->setText(text);
    toast->placeOnScreen();
    toast->show();
    return toast;
}

void ToastViewController::placeOnScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect frame = screen ? screen->geometry() : QRect(0, 0, kFallbackScreenWidth, 800);
    const int textWidth = toastText_->sizeHint().width();
    const int width = textWidth + 2 * kHorizontalPadding;
    setFixedSize(width, kHeight);
    toastText_->setGeometry(kHorizontalPadding, 8, textWidth, kHeight - 16);
    move(frame.x() + (frame.width() - width) / 2, frame.y() + frame.height() - kBottomOffset - kHeight);
}

void ToastViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (appeared_)
        return;
    appeared_ = true;
    toastTimer_.start(kShowDuration, false, [this] { closeView(); });
}

void ToastViewController::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(outline(), Qt::white);
}

QPainterPath ToastViewController::outline() const
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    return path;
}

void ToastViewController::closeView()
{
    toastTimer_.stop();
    MainQueue::async([toast = QPointer<ToastViewController>(this)] {
        if (toast)
            toast->close();
    });
}

} // namespace lc
