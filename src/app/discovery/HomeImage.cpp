#include "app/discovery/HomeImage.h"

#include "app/core/HomeManger.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>

namespace lc {

namespace {

void openPrivacyPolicyWindow()
{
    LC_LOG_WARN("[HomeImage] no privacy-policy window is wired; the log upload waits for consent");
}

std::function<void()>& privacyPolicyOpener()
{
    static std::function<void()> opener = openPrivacyPolicyWindow;
    return opener;
}

} // namespace

HomeImage::HomeImage(QWidget* parent) : QLabel(parent) {}

void HomeImage::setPrivacyPolicyOpener(std::function<void()> opener)
{
    privacyPolicyOpener() = opener ? std::move(opener) : openPrivacyPolicyWindow;
}

void HomeImage::mousePressEvent(QMouseEvent* event)
{
    // A click counts toward the series while it follows the previous one within the double-click interval.
    const quint64 now = event->timestamp();
    const bool inSeries =
        hasPressed_ && now >= lastPressMs_ && now - lastPressMs_ <= static_cast<quint64>(QApplication::doubleClickInterval());
    clickCount_ = inSeries ? clickCount_ + 1 : 1;
    lastPressMs_ = now;
    hasPressed_ = true;
    event->accept();
}

void HomeImage::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (clickCount_ != kUploadClickCount)
        return;
    if (HomeManger::shared().isPrivacyPolicyAgreed()) {
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kUploadLogFile));
        return;
    }
    privacyPolicyOpener()();
}

} // namespace lc
