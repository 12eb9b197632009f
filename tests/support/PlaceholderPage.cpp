#include "PlaceholderPage.h"

#include "app/core/AppNotifications.h"
#include "app/ui/WindowContent.h"
#include "platform/foundation/NotificationCenter.h"

namespace lc::test {

PlaceholderPage::PlaceholderPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PlaceholderPage"));
}

void PlaceholderPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setWindowContentSize(this, kSize);
    NotificationCenter::defaultCenter().post(QString::fromLatin1(notifications::kUpdateMenu));
}

} // namespace lc::test
