#include "app/discovery/HomePlaceholderPage.h"

#include "app/channel/SocketManager.h"
#include "app/ui/ButtonStyles.h"
#include "app/core/HomeManger.h"
#include "app/core/Localization.h"
#include "app/ui/Palette.h"
#include "app/discovery/DiscoveryViewController.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace lc {

HomePlaceholderPage::HomePlaceholderPage(QWidget* parent)
    : ViewController(parent), boardName_(new QLabel(this)),
      disconnectButton_(new QPushButton(Localization::localized(QString::fromLatin1(kDisconnectKey)), this))
{
    const HomeManger& home = HomeManger::shared();
    const QString name = home.hostName.isEmpty() ? home.hostIP : home.hostName;
    boardName_->setText(name);
    boardName_->setTextFormat(Qt::PlainText);
    boardName_->setAlignment(Qt::AlignCenter);
    boardName_->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 16pt; }")
                                  .arg(Palette::textPrimary().name(QColor::HexArgb)));
    applyOutlineStyle(disconnectButton_, Palette::panelBackground(), Qt::white, 12);
    disconnectButton_->setFixedSize(160, 28);
    connect(disconnectButton_, &QPushButton::clicked, this, [this] { disconnectFromBoard(); });

    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(boardName_);
    layout->addSpacing(24);
    layout->addWidget(disconnectButton_, 0, Qt::AlignHCenter);
    layout->addStretch();
}

void HomePlaceholderPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::windowBackground());
}

void HomePlaceholderPage::disconnectFromBoard()
{
    SocketManager::shared().disconnect();
    HomeManger::shared().resetHostState();
    switchWindowContent(new DiscoveryViewController);
}

} // namespace lc
