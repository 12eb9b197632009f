#include "app/consent/AboutBox.h"

#include "app/consent/ConsentLook.h"
#include "app/ui/ButtonStyles.h"
#include "app/ui/WindowContent.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace lc {
namespace {

// The name the window titles give the product.
constexpr const char* kProductName = "Lumacaster 2";

QLabel* makeLabel(const QString& text, int pixels, bool bold, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    return label;
}

} // namespace

AboutBox::AboutBox(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(consent::localized("About"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, consent::kPageBackground);
    colours.setColor(QPalette::WindowText, Qt::white);
    setPalette(colours);

    nameLabel_ = makeLabel(QString::fromLatin1(kProductName), 20, true, this);
    const QString version = QCoreApplication::applicationVersion();
    versionLabel_ = makeLabel(QStringLiteral("Version %1").arg(version), 13, false, this);
    versionLabel_->setHidden(version.isEmpty());
    closeButton_ = new QPushButton(consent::localized("Fine"), this);
    applyOutlineStyle(closeButton_, consent::kButtonBackground, Qt::white, 12);
    closeButton_->setFixedSize(fittedButtonWidth(closeButton_, 80), 24);
    closeButton_->setDefault(true);
    connect(closeButton_, &QPushButton::clicked, this, &QDialog::accept);

    // The window grows to its texts: no title or version is ever cut.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 28, 40, 20);
    column->setSpacing(8);
    column->addWidget(nameLabel_);
    column->addWidget(versionLabel_);
    column->addSpacing(12);
    column->addWidget(closeButton_, 0, Qt::AlignHCenter);
    // Wide enough for its texts and for its title beside the window manager's icon and buttons.
    constexpr int kTitleBarRoom = 160;
    const int titleWidth = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(windowTitle());
    setFixedSize(std::max({300, sizeHint().width(), titleWidth + kTitleBarRoom}), sizeHint().height());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}

AboutBox* AboutBox::showShared()
{
    static QPointer<AboutBox> shared;
    if (!shared) {
        // A dialog of the main window (the desktop then offers it neither minimising nor maximising).
        shared = new AboutBox(mainWindow());
        shared->setAttribute(Qt::WA_DeleteOnClose);
        shared->adjustSize();
        placeOnPointerScreen(shared);
    }
    shared->show();
    shared->raise();
    shared->activateWindow();
    return shared;
}

} // namespace lc
