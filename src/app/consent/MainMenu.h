#pragma once

// The application's menu bar: the application menu (About, Quit) and the device-setting menu.

#include "app/core/AppNotifications.h"
#include "app/consent/TermsType.h"
#include "platform/foundation/NotificationCenter.h"

#include <QMenuBar>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <map>

class QAction;
class QMenu;

namespace lc {

class MainMenu : public QMenuBar {
    Q_OBJECT
public:
    static constexpr const char* kUpdateMenuNotification = notifications::kUpdateMenu;
    static constexpr const char* kOpenNetworkTestViewNotification = notifications::kOpenNetworkTestView;
    static constexpr QSize kDocumentWindowSize{696, 566};
    static constexpr QPoint kDocumentWindowOrigin{200, 200};

    // What the menu asks of the rest of the application.
    struct Environment {
        std::function<bool()> isSocketConnected;
        std::function<bool()> isCurrentUserAdmin;
        // The update check the user asked for (connectivity probe, checking sheet, query); without one
        // the menu offers no update item.
        std::function<void()> checkForUpdate;
        // Tells a connected board the new device name.
        std::function<void()> sendClientNameUpdate;
        // Whether a network test page exists to open; without one the menu offers no network test.
        bool hasNetworkTest = false;
        // Opens the allow-list editor; no menu item without it.
        std::function<void()> openAllowList;
        // Opens the board's camera and microphone player; offered while a board is connected.
        std::function<void()> openBYOMPlayer;
    };
    static Environment defaultEnvironment();

    explicit MainMenu(Environment environment = defaultEnvironment(), QWidget* parent = nullptr);

    QMenu* deviceSettingMenu() const { return deviceSettingMenu_; }
    QAction* deviceNameMenuItem() const { return deviceNameMenuItem_; }
    QAction* networkTestMenuItem() const { return networkTestMenuItem_; }
    QAction* OTAMenuItem() const { return OTAMenuItem_; }
    QAction* EULAMenuItem() const { return EULAMenuItem_; }
    QAction* ServiceTermsMenuItem() const { return ServiceTermsMenuItem_; }
    QAction* PrivacyPolicyMenuItem() const { return PrivacyPolicyMenuItem_; }
    QAction* quitMenuItem() const { return quitMenuItem_; }
    QAction* allowListMenuItem() const { return allowListMenuItem_; }
    QAction* byomPlayerMenuItem() const { return byomPlayerMenuItem_; }

    void openEditDeviceWindow();
    void openNetworkTestWindow();
    void openEULAWindow();
    void openServiceTermsWindow();
    void openPrivacyPolicyWindow();
    void openOTAWindow();

    // The open windows of the menu, or null.
    QWidget* deviceNameWindow() const { return deviceNameWindow_; }
    QWidget* termsWindow(TermsType type) const;

    // Where the device-name window goes on a screen of `screenSize` (null without a screen).
    static QPoint deviceNameWindowOrigin(const QSize* screenSize);

private:
    void updateMenu();
    void fillDeviceSettingMenu(QMenu* menu);
    void openTermsWindow(TermsType type);
    QString deviceNameTitle() const;

    Environment environment_;
    QAction* deviceNameMenuItem_;
    QAction* networkTestMenuItem_;
    QAction* OTAMenuItem_;
    QAction* EULAMenuItem_;
    QAction* ServiceTermsMenuItem_;
    QAction* PrivacyPolicyMenuItem_;
    QAction* quitMenuItem_ = nullptr;
    QAction* allowListMenuItem_ = nullptr;
    QAction* byomPlayerMenuItem_ = nullptr;
    QMenu* deviceSettingMenu_ = nullptr;
    QPointer<QWidget> deviceNameWindow_;
    std::map<TermsType, QPointer<QWidget>> termsWindows_;
    Observations observations_;
};

} // namespace lc
