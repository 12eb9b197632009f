#include "app/casting/CaptureDebugViewController.h"

#include "app/capture/CaptureDebugParameters.h"
#include "app/core/Localization.h"
#include "app/ui/ButtonStyles.h"
#include "app/ui/WindowContent.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>

#include <algorithm>

namespace lc {

namespace {

const QColor kBackground(0x38, 0x3c, 0x60);
const QColor kButtonBackground(0x3f, 0x44, 0x6d);
constexpr int kLeading = 26;
constexpr int kFirstTop = 25;
constexpr int kGap = 7;
constexpr QSize kFieldSize{374, 24};
constexpr QSize kButtonSize{52, 24};
constexpr int kButtonBottom = 20;

} // namespace

CaptureDebugViewController::CaptureDebugViewController(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CaptureDebugViewController"));
    setWindowTitle(QStringLiteral("Lumacaster 2"));
    setFixedSize(kWindowSize);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kBackground);
    setPalette(palette);
    const char* names[] = {"Resolution scale", "Frames per second", "Maximum bitrate (bit/s)", "Minimum bitrate (bit/s)"};
    for (int i = 0; i < 4; ++i) {
        fields_[i] = new QLineEdit(this);
        fields_[i]->setAccessibleName(QString::fromLatin1(names[i]));
        fields_[i]->setToolTip(QString::fromLatin1(names[i]));
        fields_[i]->setGeometry(kLeading, kFirstTop + i * (kFieldSize.height() + kGap), kFieldSize.width(), kFieldSize.height());
        connect(fields_[i], &QLineEdit::returnPressed, this, [this] { didEditParameters(); });
    }
    editButton_ = new QPushButton(Localization::localized(QStringLiteral("ConfirmButtonTitle")), this);
    applyOutlineStyle(editButton_, kButtonBackground, Qt::white, 12.0);
    const int width = std::max(kButtonSize.width(), fittedButtonWidth(editButton_, kButtonSize.width()));
    editButton_->setGeometry(kWindowSize.width() - kLeading - width, kWindowSize.height() - kButtonBottom - kButtonSize.height(),
                             width, kButtonSize.height());
    connect(editButton_, &QPushButton::clicked, this, [this] { didEditParameters(); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, [this] { hide(); });
    escape->setContext(Qt::WindowShortcut);
}

void CaptureDebugViewController::openScreencaptureDebugWindow()
{
    static QPointer<CaptureDebugViewController> window;
    if (!window) {
        window = new CaptureDebugViewController;
        window->setAttribute(Qt::WA_DeleteOnClose);
        placeOnPointerScreen(window);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void CaptureDebugViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    const CaptureDebugParameters now = CaptureDebugParameters::current();
    // A floating-point number reads as one: 1.0, not 1.
    QString scale = QString::number(now.captureScale, 'g', 15);
    if (!scale.contains(QLatin1Char('.')) && !scale.contains(QLatin1Char('e')))
        scale += QStringLiteral(".0");
    fields_[0]->setText(scale);
    fields_[1]->setText(QString::number(now.captureFPS));
    fields_[2]->setText(QString::number(now.maximumBitrate));
    fields_[3]->setText(QString::number(now.minimumBitrate));
    fields_[0]->setFocus();
}

void CaptureDebugViewController::didEditParameters()
{
    const CaptureDebugParameters parameters = CaptureDebugParameters::parse(
        fields_[0]->text(), fields_[1]->text(), fields_[2]->text(), fields_[3]->text());
    LC_LOG_INFO("[CaptureDebugViewController] capture settings: scale {}, {} fps, bitrate {}..{}", parameters.captureScale,
                parameters.captureFPS, parameters.minimumBitrate, parameters.maximumBitrate);
    parameters.apply();
    MainQueue::async(this, [this] { hide(); });
}

} // namespace lc
