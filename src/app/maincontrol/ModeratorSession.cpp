#include "app/maincontrol/ModeratorSession.h"

#include "app/channel/IncomingVocabulary.h"
#include "app/sessionkit/SessionPage.h"
#include "app/core/HomeManger.h"
#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"
#include "app/ui/PageParts.h"
#include "app/ui/Palette.h"
#include "app/ui/ViewController.h"
#include "app/ui/WindowContent.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

#include <QAction>
#include <QMainWindow>
#include <QPushButton>
#include <QToolBar>

namespace lc {

namespace {

QString latin1(const char* text)
{
    return QString::fromLatin1(text);
}

} // namespace

ModeratorSession::Environment& ModeratorSession::environment()
{
    static Environment environment;
    return environment;
}

SocketManager& ModeratorSession::socket()
{
    return SessionPage::socket();
}

void ModeratorSession::post(const char* name)
{
    NotificationCenter::defaultCenter().post(latin1(name));
}

void ModeratorSession::switchToHome(ViewController* from)
{
    // A page that gives up the host role both posts "hostControllerAbandon" and leaves, and it also hears
    // that notification itself: it leaves once.
    static constexpr const char* kLeavingForHome = "leavingForHome";
    if (from->property(kLeavingForHome).toBool())
        return;
    from->setProperty(kLeavingForHome, true);
    if (environment().makeHomePage)
        from->switchWindowContent(environment().makeHomePage());
    else
        LC_LOG_ERROR("[ModeratorSession] no home page to return to");
}

void ModeratorSession::leaveHostRole(ViewController* from)
{
    HomeManger::shared().isHost = false;
    post(incoming::kHostControllerAbandon);
    switchToHome(from);
}

bool ModeratorSession::answerBoardRequest(ViewController* from, const AlertSheet& sheet)
{
    const SessionPage::Outcome outcome = SessionPage::sheetDidClose(from, sheet);
    if (outcome == SessionPage::Outcome::hostRoleGiven)
        switchToHome(from);
    return outcome != SessionPage::Outcome::none;
}

AlertSheet* ModeratorSession::presentAlert(ViewController* from, const QString& key, AlertType type, RequestType request)
{
    AlertSheet* sheet = AlertSheet::make(QString(), key.isEmpty() ? QString() : Localization::localized(key), type, request);
    from->presentAsSheet(sheet);
    return sheet;
}

void ModeratorSession::chainTabOrder(const QList<QWidget*>& widgets)
{
    for (qsizetype index = 1; index < widgets.size(); ++index)
        if (widgets.at(index - 1)->window() == widgets.at(index)->window())
            QWidget::setTabOrder(widgets.at(index - 1), widgets.at(index));
}

QPushButton* ModeratorSession::makeToolbarButton(const char* name, const QString& image)
{
    QPushButton* button = makeIconButton(image, QSize(kToolbarButtonSize, kToolbarButtonSize),
                                         QSize(kToolbarButtonSize - 4, kToolbarButtonSize - 4));
    button->setObjectName(latin1(name));
    button->setAutoDefault(true);
    return button;
}

QToolBar* ModeratorSession::dressWindow(QWidget* page, const QString& titleKey, const QList<QPushButton*>& leading,
                                        const QList<QPushButton*>& trailing)
{
    auto* window = qobject_cast<QMainWindow*>(page->window());
    if (!window || window == page)
        return nullptr;
    window->setWindowTitle(Localization::localized(titleKey));
    for (QToolBar* bar : window->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
        window->removeToolBar(bar), bar->deleteLater();
    auto* toolbar = new QToolBar;
    toolbar->setObjectName(QStringLiteral("moderatorToolBar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolbar->setStyleSheet(QStringLiteral("QToolBar { background: %1; border: none; spacing: 6px; padding: 2px 8px; }")
                               .arg(Palette::titleBarBackground().name()));
    for (QPushButton* button : leading)
        toolbar->addWidget(button)->setVisible(true), button->show();
    auto* space = new QWidget;
    space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(space);
    for (QPushButton* button : trailing)
        toolbar->addWidget(button)->setVisible(true), button->show();
    // The toolbar goes with the page: a page that takes over dresses the window anew.
    QObject::connect(page, &QObject::destroyed, toolbar, &QObject::deleteLater);
    window->addToolBar(Qt::TopToolBarArea, toolbar);
    toolbar->show();
    QPalette colors = window->palette();
    colors.setColor(QPalette::Window, colorWithHex(u"383c60"));
    window->setPalette(colors);
    // The window keeps its size from page to page; a page taller than it scrolls under the toolbar.
    setWindowContentSize(page, kMainWindowContentSize);
    return toolbar;
}

} // namespace lc
