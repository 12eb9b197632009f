#pragma once

// One display or window offered for a screen cast; fixed when it is made.

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace lc {

enum class MirrorContentType { window, screen };

inline QString rawValue(MirrorContentType type)
{
    return type == MirrorContentType::window ? QStringLiteral("window") : QStringLiteral("screen");
}

// No value for any text but "window" and "screen".
inline std::optional<MirrorContentType> mirrorContentTypeFromRaw(const QString& raw)
{
    if (raw == QLatin1String("window"))
        return MirrorContentType::window;
    if (raw == QLatin1String("screen"))
        return MirrorContentType::screen;
    return std::nullopt;
}

class MirrorContent {
public:
    // `id` is the display id of a screen or the window id of a window, as the capture layer numbers them.
    // `size` is the content's own size; left empty, the picture's size stands for it.
    MirrorContent(QString name, quint32 id, QImage image, std::optional<QImage> appicon = std::nullopt, QSize size = {})
        : name_(std::move(name)), id_(id), image_(std::move(image)), appicon_(std::move(appicon)),
          size_(size.isEmpty() ? image_.size() : size)
    {
    }
    // The same content, offered but not to be had on this desktop, for `reason` (told to the user).
    MirrorContent unavailable(QString reason) const
    {
        MirrorContent copy = *this;
        copy.unavailableReason_ = std::move(reason);
        return copy;
    }

    const QString& name() const { return name_; }
    quint32 id() const { return id_; }
    const QImage& image() const { return image_; }
    // Absent for screens.
    const std::optional<QImage>& appicon() const { return appicon_; }
    // The size of the display or window itself (what the board is told), not of its picture.
    QSize size() const { return size_; }
    // Empty where the content can be cast.
    const QString& unavailableReason() const { return unavailableReason_; }
    bool isAvailable() const { return unavailableReason_.isEmpty(); }

private:
    QString name_;
    quint32 id_;
    QImage image_;
    std::optional<QImage> appicon_;
    QSize size_;
    QString unavailableReason_;
};

} // namespace lc
