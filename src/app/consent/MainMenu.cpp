#include "app/consent/MainMenu.h"

#include "app/consent/AboutBox.h"
#include "app/consent/ConsentLook.h"
#include "app/consent/DeviceName.h"
#include "app/consent/EditDeviceNameViewController.h"
#include "app/consent/TermsViewController.h"
#include "app/ui/Palette.h"
#include "platform/foundation/Log.h"
#include "platform/system/UserAccount.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>

namespace lc {
namespace {

// Brings an open (or miniaturised) window of the menu back to its place, in front.
void bringBack(QWidget* window, QPoint origin)
{
    window->move(origin);
    window->showNormal();
    window->raise();
    window->activateWindow();
}

// Menus take "&" for the mark of the letter that chooses an item from the keyboard: the program's texts
// and the computer's name are shown as they are written.
QString menuText(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString menuText(const char* key)
{
    return menuText(consent::localized(key));
}

QAction* makeItem(QObject* owner, const QString& title, void (MainMenu::*action)(), MainMenu* menu)
{
    auto* item = new QAction(title, owner);
    QObject::connect(item, &QAction::triggered, menu, [menu, action] { (menu->*action)(); });
    return item;
}

} // namespace

MainMenu::Environment MainMenu::defaultEnvironment()
{
    Environment environment;
    environment.isSocketConnected = [] { return false; };
    environment.isCurrentUserAdmin = [] { return UserAccount::isCurrentUserAdmin(); };
    environment.sendClientNameUpdate = [] {};
    return environment;
}

MainMenu::MainMenu(Environment environment, QWidget* parent) : QMenuBar(parent), environment_(std::move(environment))
{
    setObjectName(QStringLiteral("MainMenu"));
    // The pages paint the window dark; the bar keeps colours of its own so that its titles stay readable
    // on any page (its drop-down menus keep the desktop's).
    QPalette colors = palette();
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Button})
        colors.setColor(role, Palette::deepNavy());
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        colors.setColor(role, Qt::white);
    setPalette(colors);
    setAutoFillBackground(true);
    deviceNameMenuItem_ = makeItem(this, QString(), &MainMenu::openEditDeviceWindow, this);
    networkTestMenuItem_ =
        makeItem(this, menuText("MenuNetworkTestTitle"), &MainMenu::openNetworkTestWindow, this);
    OTAMenuItem_ = makeItem(this, menuText("MenuOTATitle"), &MainMenu::openOTAWindow, this);
    EULAMenuItem_ = makeItem(this, menuText("EULATitle"), &MainMenu::openEULAWindow, this);
    ServiceTermsMenuItem_ =
        makeItem(this, menuText("ServiceTermsTitle"), &MainMenu::openServiceTermsWindow, this);
    PrivacyPolicyMenuItem_ =
        makeItem(this, menuText("PrivacyPolicyTitle"), &MainMenu::openPrivacyPolicyWindow, this);

    QMenu* application = addMenu(menuText(QStringLiteral("Application")));
    application->setObjectName(QStringLiteral("Application"));
    // The texts already name the application ("About Lumacaster 2").
    QAction* about = application->addAction(menuText("About"));
    connect(about, &QAction::triggered, this, [] { AboutBox::showShared(); });
    application->addSeparator();
    quitMenuItem_ = application->addAction(menuText("Quit"));
    quitMenuItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // exit(), not quit(): quit() is given up when a window refuses to close, as a sheet without Cancel does.
    connect(quitMenuItem_, &QAction::triggered, this, [] { QCoreApplication::exit(0); });

    deviceSettingMenu_ = addMenu(menuText("MenuDeviceSettingTitle"));
    deviceSettingMenu_->setObjectName(QStringLiteral("DeviceSetting"));
    fillDeviceSettingMenu(deviceSettingMenu_);

    observations_.add(kUpdateMenuNotification, [this](const Notification&) { updateMenu(); });
}

QString MainMenu::deviceNameTitle() const
{
    return menuText("MenuDeviceNameTitle") + ' ' + menuText(deviceName::current());
}

void MainMenu::fillDeviceSettingMenu(QMenu* menu)
{
    const QString name = deviceName::current();
    LC_LOG_INFO("[MainMenu] Menu device name : {}", name);
    deviceNameMenuItem_->setText(deviceNameTitle());
    menu->addAction(deviceNameMenuItem_);
    const bool connected = environment_.isSocketConnected && environment_.isSocketConnected();
    if (!connected && environment_.hasNetworkTest)
        menu->addAction(networkTestMenuItem_);
    if (environment_.openAllowList) {
        if (!allowListMenuItem_) {
            allowListMenuItem_ = new QAction(menuText("AllowListManagementTitle"), this);
            allowListMenuItem_->setObjectName(QStringLiteral("AllowListMenuItem"));
            connect(allowListMenuItem_, &QAction::triggered, this, [this] { environment_.openAllowList(); });
        }
        menu->addAction(allowListMenuItem_);
    }
    if (connected && environment_.openBYOMPlayer) {
        if (!byomPlayerMenuItem_) {
            byomPlayerMenuItem_ = new QAction(menuText("BYOMPlayerMenuTitle"), this);
            byomPlayerMenuItem_->setObjectName(QStringLiteral("BYOMPlayerMenuItem"));
            connect(byomPlayerMenuItem_, &QAction::triggered, this, [this] { environment_.openBYOMPlayer(); });
        }
        menu->addAction(byomPlayerMenuItem_);
    }
    menu->addAction(EULAMenuItem_);
    menu->addAction(ServiceTermsMenuItem_);
    menu->addAction(PrivacyPolicyMenuItem_);
    if (!connected && environment_.checkForUpdate && environment_.isCurrentUserAdmin
        && environment_.isCurrentUserAdmin()) {
        OTAMenuItem_->setText(menuText("MenuOTATitle"));
        menu->addAction(OTAMenuItem_);
    }
}

void MainMenu::updateMenu()
{
    deviceNameMenuItem_->setText(deviceNameTitle());
    deviceSettingMenu_->clear();
    fillDeviceSettingMenu(deviceSettingMenu_);
}

QPoint MainMenu::deviceNameWindowOrigin(const QSize* screenSize)
{
    if (!screenSize)
        return {465, 450};
    // Centred a little above the middle: 175 left of the centre, its top 50 above the centre plus its height.
    const int x = screenSize->width() / 2 - 175;
    const int bottomUpY = screenSize->height() / 2 + 50;
    return {x, screenSize->height() - bottomUpY - EditDeviceNameViewController::kSize.height()};
}

void MainMenu::openEditDeviceWindow()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->size() : QSize();
    const QPoint origin = deviceNameWindowOrigin(screen ? &screenSize : nullptr);
    if (deviceNameWindow_ && (deviceNameWindow_->isVisible() || deviceNameWindow_->isMinimized())) {
        bringBack(deviceNameWindow_, origin);
        return;
    }
    auto* dialog = new EditDeviceNameViewController(environment_.sendClientNameUpdate);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog->move(origin);
    deviceNameWindow_ = dialog;
    dialog->show();
}

void MainMenu::openNetworkTestWindow()
{
    NotificationCenter::defaultCenter().post(kOpenNetworkTestViewNotification);
}

void MainMenu::openEULAWindow()
{
    openTermsWindow(TermsType::checkEULA);
}

void MainMenu::openServiceTermsWindow()
{
    openTermsWindow(TermsType::checkTermsOfService);
}

void MainMenu::openPrivacyPolicyWindow()
{
    openTermsWindow(TermsType::checkPrivacyPolicy);
}

QWidget* MainMenu::termsWindow(TermsType type) const
{
    auto found = termsWindows_.find(type);
    return found == termsWindows_.end() ? nullptr : found->second.data();
}

void MainMenu::openTermsWindow(TermsType type)
{
    QPointer<QWidget>& slot = termsWindows_[type];
    if (slot && (slot->isVisible() || slot->isMinimized())) {
        bringBack(slot, kDocumentWindowOrigin);
        return;
    }
    auto* page = new TermsViewController(type);
    page->setAttribute(Qt::WA_DeleteOnClose);
    page->move(kDocumentWindowOrigin);
    page->resize(kDocumentWindowSize);
    slot = page;
    page->show();
}

void MainMenu::openOTAWindow()
{
    if (environment_.checkForUpdate)
        environment_.checkForUpdate();
}

} // namespace lc
