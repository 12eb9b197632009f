#pragma once

// Mouse events sent straight to a widget, and pictures of widgets at a pixel ratio of 1 or 2 saved in
// the screenshot folder.

#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <QCoreApplication>

namespace lc::test {

// `local` in the widget; the screen position is the same point shifted by `screenOffset`, as if the
// widget stood there.
inline void sendMouse(QWidget* widget, QEvent::Type type, QPointF local, QPointF screenOffset = {})
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, local + screenOffset, button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// The widget drawn at `ratio` pixels per point, on `backdrop`.
inline QImage picture(QWidget* widget, double ratio, const QColor& backdrop = QColor(0x20, 0x20, 0x20))
{
    QImage image(widget->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(backdrop);
    QPainter painter(&image);
    widget->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    return image;
}

inline bool savePicture(QWidget* widget, const QString& stem)
{
    const QString folder = QStringLiteral(LC_BINARY_DIR "/test-screenshots");
    QDir().mkpath(folder);
    return picture(widget, 1).save(folder + "/" + stem + "-scale1.png") &&
           picture(widget, 2).save(folder + "/" + stem + "-scale2.png");
}

} // namespace lc::test
