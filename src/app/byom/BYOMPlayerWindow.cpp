#include "app/byom/BYOMPlayerWindow.h"

#include "app/byom/BYOMCameraManager.h"
#include "app/byom/BYOMPlayer.h"
#include "app/byom/VexaCamera.h"
#include "app/core/AppNotifications.h"
#include "app/core/Localization.h"
#include "app/ui/BusyIndicator.h"
#include "app/ui/WindowContent.h"
#include "platform/foundation/Log.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QVBoxLayout>

namespace lc {

BYOMPlayerWindow* BYOMPlayerWindow::showShared()
{
    if (!shared_) {
        shared_ = new BYOMPlayerWindow;
        // Beside the window it was opened from, all of it on the screen.
        placeBeside(shared_, mainWindow());
    }
    shared_->show();
    shared_->raise();
    shared_->activateWindow();
    return shared_;
}

BYOMPlayerWindow::BYOMPlayerWindow(QWidget* parent) : QWidget(parent, Qt::Window), player_(new BYOMPlayer(this))
{
    setObjectName(QStringLiteral("BYOMPlayerWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Localization::localized(QStringLiteral("BYOMPlayerTitle")));
    setAccessibleName(windowTitle());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(player_);
    setMinimumSize(kMinimumSize);
    resize(kDefaultSize);
    // Black behind the picture's bars, as the board view.
    QPalette colors = palette();
    colors.setColor(QPalette::Window, Qt::black);
    setPalette(colors);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    // Until the board's camera sends its first picture the window says what it waits for.
    waiting_ = makeWaitingNote(this, Localization::localized(QStringLiteral("BYOMPlayerWaitingDescription")));
    waiting_->setObjectName(QStringLiteral("waitingForCamera"));
    firstPictureWatch_.start(kFirstPictureWatch, true, [this] {
        if (player_->framesDecoded() == 0)
            return;
        waiting_->hide();
        firstPictureWatch_.stop();
    });
    // Without the board its sockets would fail and start again every second.
    observations_.add(QString::fromLatin1(notifications::kHeartbeatDisconnected), [this](const Notification&) { close(); });
}

BYOMPlayerWindow::~BYOMPlayerWindow()
{
    if (started_)
        player_->stopIFPMirror();
}

void BYOMPlayerWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (started_)
        return;
    started_ = true;
    LC_LOG_INFO("[BYOMPlayer] the player window is shown");
    // The pictures reach meeting programs only while the virtual camera client polls.
    VexaCamera::shared().start();
    player_->startIFPMirror();
}

void BYOMPlayerWindow::closeEvent(QCloseEvent* event)
{
    if (started_) {
        started_ = false;
        player_->stopIFPMirror();
        // Readers of the virtual camera get its placeholder again, unless the BYOM window's camera feeds it.
        if (!BYOMCameraManager::shared().isRunning())
            VexaCamera::shared().stopSinkStream();
        LC_LOG_INFO("[BYOMPlayer] the player window is closed");
    }
    QWidget::closeEvent(event);
}

void BYOMPlayerWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace lc
