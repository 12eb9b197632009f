#include "core/DiscoveryPlaceholderPage.h"

#include "consent/MainMenu.h"
#include "core/WindowContent.h"
#include "platform/foundation/NotificationCenter.h"

#include <QLabel>
#include <QVBoxLayout>

namespace lc {
DiscoveryPlaceholderPage::DiscoveryPlaceholderPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DiscoveryPlaceholderPage"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(0x38, 0x3C, 0x60));
    colours.setColor(QPalette::WindowText, Qt::white);
    setPalette(colours);
    auto* label = new QLabel(tr("Looking for boards on this network"), this);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
}

void DiscoveryPlaceholderPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setWindowContentSize(this, kSize);
    window()->setWindowTitle(QStringLiteral("Lumacaster 2"));
    NotificationCenter::defaultCenter().post(MainMenu::kUpdateMenuNotification);
}

} // namespace lc
