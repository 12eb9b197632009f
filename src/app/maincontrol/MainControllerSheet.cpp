#include "app/maincontrol/MainControllerSheet.h"

#include "app/core/HomeManger.h"
#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"
#include "app/core/SessionIdentifier.h"
#include "app/maincontrol/ModeratorSession.h"
#include "app/channel/SocketManager.h"
#include "app/ui/ButtonStyles.h"
#include "app/ui/Palette.h"
#include "app/ui/TextMeasure.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace lc {

namespace {

constexpr int kListTop = 22;
constexpr int kListSide = 26;
constexpr int kListHeight = 60;
constexpr QSize kCancelSize{53, 24};
constexpr int kCancelTrailing = 26;
constexpr int kCancelBottom = 20;

// One row of the sheet: a picture and a title, the whole row pressable from the mouse and the keyboard.
class MCSheetCell : public QPushButton {
public:
    MCSheetCell(const QString& image, const QString& title, QWidget* parent) : QPushButton(parent)
    {
        setFlat(true);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(title);
        cellImage = new QLabel(this);
        cellImage->setPixmap(ImageAsset::pixmap(image, QSize(25, 28)));
        cellImage->setGeometry(0, 0, 25, 28);
        cellText = new QLabel(title, this);
        cellText->setStyleSheet(QStringLiteral("color: white; background: #3f446d;"));
        fitFontSize(cellText);
        setStyleSheet(QStringLiteral("QPushButton { background: #3f446d; border: none; }"
                                     "QPushButton:focus { border: 1px solid #25ffff; }"));
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QPushButton::resizeEvent(event);
        cellText->setGeometry(29, (height() - 17) / 2, 200, 17);
    }
    void paintEvent(QPaintEvent* event) override
    {
        QPushButton::paintEvent(event);
        QPainter painter(this);
        painter.fillRect(QRect(0, height() - 1, width(), 1), colorWithHex(u"ffffff", 0.1));
    }

    QLabel* cellImage;
    QLabel* cellText;
};

} // namespace

MainControllerSheet::MainControllerSheet(QWidget* parent)
    : QDialog(parent), list_(new QWidget(this)),
      cancelButton_(new QPushButton(Localization::localized(QStringLiteral("CancelButtonTitle")), this))
{
    setObjectName(QStringLiteral("MainControllerSheet"));
    setWindowTitle(Localization::localized(QStringLiteral("MainControlTitle")));
    applyOutlineStyle(cancelButton_, colorWithHex(u"3f446d"), Qt::white, 12);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    cancelButton_->setAutoDefault(false);
    connect(cancelButton_, &QPushButton::clicked, this, [this] { didCancelClick(); });
}

MainControllerSheet::ControlRow MainControllerSheet::controlRow(const std::optional<Device>& device)
{
    if (device && device->isRemoteUser.value_or(false))
        return {QStringLiteral("MainControlSheetWebCastingButtonTitle"), 0.5, false};
    const MainControlStatus status = device ? device->status : MainControlStatus::connected;
    switch (status) {
    case MainControlStatus::txButton:
        return {QStringLiteral("MainControlSheetTxButtonTitle"), 0.5, false};
    case MainControlStatus::airplay:
        return {QStringLiteral("MainControlSheetAirplayTitle"), 0.5, false};
    case MainControlStatus::miracast:
        return {QStringLiteral("MainControlSheetMiracastTitle"), 0.5, false};
    case MainControlStatus::chromecast:
        return {QStringLiteral("MainControlSheetChromecastTitle"), 0.5, false};
    default:
        break;
    }
    if (device && isOwnDevice(*device, sessionIdentifier(), HomeManger::shared().clientIP))
        return {QStringLiteral("MainControlSheetAbandonTitle"), 1.0, true};
    return {QStringLiteral("MainControlSheetPermissionTitle"), 1.0, true};
}

void MainControllerSheet::buildRows()
{
    if (built_)
        return;
    built_ = true;
    const ControlRow control = controlRow(device);
    auto* first = new MCSheetCell(QStringLiteral("sheet_no_admin"), Localization::localized(control.titleKey), list_);
    first->setObjectName(QStringLiteral("controlRow"));
    if (control.opacity < 1.0) {
        auto* effect = new QGraphicsOpacityEffect(first);
        effect->setOpacity(control.opacity);
        first->setGraphicsEffect(effect);
    }
    auto* second = new MCSheetCell(QStringLiteral("sheet_unlink"), Localization::localized(QStringLiteral("MainControlSheetDisconnectTitle")), list_);
    second->setObjectName(QStringLiteral("disconnectRow"));
    rows_ = {first, second};
    connect(first, &QPushButton::clicked, this, [this] { shouldSelectRow(0); });
    connect(second, &QPushButton::clicked, this, [this] { shouldSelectRow(1); });
    setTabOrder(first, second);
    setTabOrder(second, cancelButton_);
}

QWidget* MainControllerSheet::row(int index) const
{
    return index >= 0 && index < rows_.size() ? rows_.at(index) : nullptr;
}

bool MainControllerSheet::shouldSelectRow(int index)
{
    if (index == 1) {
        if (device) {
            // The disconnect needs the client's name and address; without them there is nobody to name.
            if (device->name && device->ip)
                ModeratorSession::socket().sendDisconnectClient(device->name, device->ip, device->uid);
        }
        confirmType_ = ConfirmType::dismiss;
        done(QDialog::Rejected);
        return true;
    }
    if (index == 0 && controlRow(device).selectable) {
        confirmType_ = ConfirmType::confirm;
        done(QDialog::Accepted);
    }
    return true;
}

void MainControllerSheet::didCancelClick()
{
    done(QDialog::Rejected);
}

void MainControllerSheet::showEvent(QShowEvent* event)
{
    buildRows();
    for (QWidget* each : rows_)
        each->show();
    if (!rows_.isEmpty())
        rows_.front()->setFocus();
    QDialog::showEvent(event);
}

void MainControllerSheet::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    buildRows();
    list_->setGeometry(kListSide, kListTop, width() - 2 * kListSide, kListHeight);
    for (int index = 0; index < rows_.size(); ++index)
        rows_.at(index)->setGeometry(0, index * kRowHeight, list_->width(), kRowHeight);
    cancelButton_->setGeometry(width() - kCancelTrailing - kCancelSize.width(), height() - kCancelBottom - kCancelSize.height(),
                               kCancelSize.width(), kCancelSize.height());
}

void MainControllerSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), colorWithHex(u"3f446d"));
}

} // namespace lc
