#include "app/consent/EditDeviceNameViewController.h"

#include "app/consent/ConsentLook.h"
#include "app/ui/ButtonStyles.h"
#include "app/consent/DeviceName.h"
#include "app/consent/MainMenu.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace lc {
namespace {
constexpr int kCornerRadius = 12;
}

EditDeviceNameViewController::EditDeviceNameViewController(std::function<void()> sendClientNameUpdate,
                                                           QWidget* parent)
    : QWidget(parent), sendClientNameUpdate_(std::move(sendClientNameUpdate))
{
    setObjectName(QStringLiteral("EditDeviceNameViewController"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, consent::kPageBackground);
    setPalette(colours);

    deviceNameTitleText_ = new QLabel(consent::localized("MenuDeviceNameTitle"), this);
    deviceNameTitleText_->setStyleSheet(QStringLiteral("color: white; background: transparent; font-size: 13px;"));
    deviceNameTitleText_->setGeometry(20, 25, 254, 15);

    deviceNameText_ = new QLineEdit(this);
    deviceNameText_->setGeometry(26, 25 + 15 + 7, 374, 24);
    // textEdited fires only for the user's changes, not for the name filled in when the window opens.
    connect(deviceNameText_, &QLineEdit::textEdited, this, [this] { controlTextDidChange(); });

    editButton_ = new QPushButton(consent::localized("ConfirmButtonTitle"), this);
    cancelButton_ = new QPushButton(consent::localized("CancelButtonTitle"), this);
    const int buttonTop = kSize.height() - 20 - 24;
    for (QPushButton* button : {editButton_, cancelButton_}) {
        button->setAutoDefault(false);
        applyOutlineStyle(button, consent::kButtonBackground, Qt::white, kCornerRadius);
    }
    // Right-aligned, 13 points apart, each as wide as its title needs (52 points at least).
    const int editWidth = fittedButtonWidth(editButton_, 52);
    const int cancelWidth = fittedButtonWidth(cancelButton_, 52);
    editButton_->setGeometry(kSize.width() - 26 - editWidth, buttonTop, editWidth, 24);
    cancelButton_->setGeometry(kSize.width() - 26 - editWidth - 13 - cancelWidth, buttonTop, cancelWidth, 24);
    connect(editButton_, &QPushButton::clicked, this, [this] { didEditDeviceName(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { didCancelDeviceName(); });
    setTabOrder(deviceNameText_, cancelButton_);
    setTabOrder(cancelButton_, editButton_);
}

void EditDeviceNameViewController::keyPressEvent(QKeyEvent* event)
{
    // Return confirms the name (a blank one stays), Escape leaves it as it was.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (QApplication::focusWidget() == cancelButton_)
            didCancelDeviceName();
        else
            didEditDeviceName();
        return;
    case Qt::Key_Escape:
        didCancelDeviceName();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void EditDeviceNameViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    window()->setWindowTitle(QStringLiteral("Lumacaster 2"));
    setFixedSize(kSize);
    deviceNameText_->setText(deviceName::current());
    deviceNameText_->setFocus();
    deviceNameText_->selectAll();
}

void EditDeviceNameViewController::controlTextDidChange()
{
    const QString text = deviceNameText_->text();
    if (deviceName::graphemeCount(text) > deviceName::kMaximumLength)
        deviceNameText_->setText(deviceName::leftGraphemes(text, deviceName::kMaximumLength));
    MainQueue::async([self = QPointer<EditDeviceNameViewController>(this)] {
        if (self)
            self->restyleEditButton();
    });
}

void EditDeviceNameViewController::restyleEditButton()
{
    editButtonDimmed_ = deviceName::isBlank(deviceNameText_->text());
    QColor tint = Qt::white;
    if (editButtonDimmed_)
        tint.setAlphaF(0.35);
    applyOutlineStyle(editButton_, consent::kButtonBackground, tint, kCornerRadius);
}

void EditDeviceNameViewController::didEditDeviceName()
{
    const QString name = deviceNameText_->text();
    if (deviceName::isBlank(name))
        return;
    deviceName::store(name);
    LC_LOG_INFO("[EditDeviceName] device name changed");
    if (sendClientNameUpdate_)
        sendClientNameUpdate_();
    NotificationCenter::defaultCenter().post(MainMenu::kUpdateMenuNotification);
    closeWindowLater();
}

void EditDeviceNameViewController::didCancelDeviceName()
{
    closeWindowLater();
}

void EditDeviceNameViewController::closeWindowLater()
{
    MainQueue::async([self = QPointer<EditDeviceNameViewController>(this)] {
        if (self)
            self->window()->close();
    });
}

} // namespace lc
