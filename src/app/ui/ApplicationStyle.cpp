#include "app/ui/ApplicationStyle.h"

#include "app/ui/Palette.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace lc {
namespace {

// An icon of PNG files read as PNG the first time it is drawn or measured. The menu bar makes its
// extension button's icon as it is made, before the first window, and shows the button only when its
// menus do not fit: reading (and decoding) the files then would cost the start for nothing.
class PngFilesIconEngine : public QIconEngine {
public:
    // `fallback`'s icon `standard` answers when none of the files can be read.
    PngFilesIconEngine(QStringList files, const QStyle* fallback, QStyle::StandardPixmap standard)
        : files_(std::move(files)), fallback_(fallback), standard_(standard)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    // Asking whether there is a picture must not read the files: there is one (Qt's own files, or the
    // platform style's icon).
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("lc-png-files"); }
    QIconEngine* clone() const override { return new PngFilesIconEngine(*this); }

private:
    const QIcon& icon()
    {
        if (!read_) {
            QIcon drawn;
            for (const QString& file : files_) {
                QImageReader reader(file, "png");
                reader.setAutoDetectImageFormat(false);
                const QImage image = reader.read();
                if (!image.isNull())
                    drawn.addPixmap(QPixmap::fromImage(image));
            }
            if (drawn.isNull() && fallback_)
                drawn = fallback_->standardIcon(standard_);
            read_ = drawn;
        }
        return *read_;
    }

    QStringList files_;
    QPointer<const QStyle> fallback_;
    QStyle::StandardPixmap standard_;
    std::optional<QIcon> read_;
};

} // namespace

void installDarkStandardWidgets()
{
    QPalette colors;
    const QColor text = Palette::textPrimary();
    colors.setColor(QPalette::Window, Palette::windowBackground());
    colors.setColor(QPalette::WindowText, text);
    colors.setColor(QPalette::Base, Palette::deepNavy());
    colors.setColor(QPalette::AlternateBase, Palette::panelBackground());
    colors.setColor(QPalette::Text, text);
    colors.setColor(QPalette::Button, Palette::titleBarBackground());
    colors.setColor(QPalette::ButtonText, text);
    colors.setColor(QPalette::BrightText, Qt::white);
    colors.setColor(QPalette::Light, Palette::titleBarBackground().lighter(130));
    colors.setColor(QPalette::Midlight, Palette::titleBarBackground());
    colors.setColor(QPalette::Mid, Palette::panelBackground());
    colors.setColor(QPalette::Dark, Palette::deepNavy());
    colors.setColor(QPalette::Shadow, Palette::midnight());
    colors.setColor(QPalette::Highlight, Palette::teal());
    colors.setColor(QPalette::HighlightedText, Palette::deepNavy());
    colors.setColor(QPalette::Link, Palette::accentCyan());
    colors.setColor(QPalette::ToolTipBase, Palette::deepNavy());
    colors.setColor(QPalette::ToolTipText, text);
    colors.setColor(QPalette::PlaceholderText, Palette::textHint());
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        colors.setColor(QPalette::Disabled, role, Palette::textDisabled());
    for (const char* kind : {"QMenu", "QFileDialog", "QMessageBox"})
        QApplication::setPalette(colors, kind);
}

QIcon ApplicationStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    if (icon == SP_ToolBarHorizontalExtensionButton) {
        const bool rightToLeft = widget ? widget->isRightToLeft() : QGuiApplication::isRightToLeft();
        const QString name = QStringLiteral(":/qt-project.org/styles/commonstyle/images/toolbar-ext-h-%1%2.png");
        QStringList files;
        for (const int size : {8, 16, 32})
            files << name.arg(rightToLeft ? QStringLiteral("rtl-") : QString()).arg(size);
        // Qt's own files, so present; should a later Qt move them, the platform style answers as before.
        return QIcon(new PngFilesIconEngine(files, baseStyle(), icon));
    }
    return QProxyStyle::standardIcon(icon, option, widget);
}

} // namespace lc
