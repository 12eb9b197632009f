#include "discovery/HomeImage.h"

#include "consent/TermsType.h"
#include "consent/TermsViewController.h"
#include "core/HomeManger.h"
#include "platform/foundation/NotificationCenter.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>

namespace lc {

namespace {

constexpr QPoint kPrivacyWindowOrigin{200, 200};

// The privacy-policy window opened last; brought back instead of opening a second one.
QPointer<QWidget>& privacyWindow()
{
    static QPointer<QWidget> window;
    return window;
}

void openPrivacyPolicyWindow()
{
    QWidget* window = privacyWindow();
    if (!window || !(window->isVisible() || window->isMinimized())) {
        window = new TermsViewController(TermsType::logUploadCheckPrivacyPolicy);
        window->setAttribute(Qt::WA_DeleteOnClose);
        privacyWindow() = window;
    }
    window->setGeometry(QRect(kPrivacyWindowOrigin, TermsViewController::kSize));
    window->showNormal();
    window->raise();
    window->activateWindow();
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
