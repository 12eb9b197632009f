#include "app/ui/ViewController.h"

#include "platform/foundation/FreedMemory.h"
#include "platform/foundation/MainQueue.h"

#include "app/ui/DefaultTitleBar.h"
#include "app/ui/Palette.h"
#include "app/ui/WindowContent.h"
#include "app/ui/WindowOverlay.h"

#include <QDialog>
#include <QEvent>
#include <QPainter>
#include <QMainWindow>
#include <QPointer>

namespace lc {

namespace {

// Dims the window under an open sheet, as a sheet does on other desktops: what is behind is out of
// reach until the sheet ends, and nothing there looks cut by the sheet's edge.
class SheetBackdrop : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor dim = Palette::dimOverlay();
        dim.setAlphaF(kSheetBackdropOpacity);
        painter.fillRect(rect(), dim);
    }
};

// Hangs `sheet` from the top of `host`'s content, centred, like a sheet, but never off the screen: a sheet
// wider than a window near the screen's edge is pushed back inside.
void hangFrom(QWidget* host, QDialog* sheet)
{
    auto* mainWindow = qobject_cast<QMainWindow*>(host);
    if (!mainWindow || !mainWindow->centralWidget())
        return;
    const QWidget* content = mainWindow->centralWidget();
    // From where the window is placed, not from where the display server has it yet: a window the window
    // manager has not placed yet still lies where it was made.
    const QPoint top = host->geometry().topLeft() + content->mapTo(host, QPoint(content->width() / 2, 0));
    sheet->move(top.x() - sheet->width() / 2, top.y());
    keepOnScreen(sheet);
}

// Keeps a sheet hanging from its window when the window moves or changes size: the window manager may place
// a window it has just mapped elsewhere than the program asked, after the sheet was shown.
class SheetFollower : public QObject {
public:
    SheetFollower(QWidget* host, QDialog* sheet) : QObject(sheet), host_(host), sheet_(sheet)
    {
        host->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == host_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize) && sheet_->isVisible())
            hangFrom(host_, sheet_);
        return false;
    }

private:
    QWidget* host_;
    QDialog* sheet_;
};

} // namespace

void ViewController::presentAsSheet(QDialog* sheet)
{
    attach(window(), sheet, this);
}

void ViewController::presentAsSheet(QWidget* window, QDialog* sheet)
{
    attach(window->window(), sheet, nullptr);
}

void ViewController::presentAsSheetOn(QWidget* window, QDialog* sheet)
{
    attach(window->window(), sheet, this);
    // The sheet belongs to this controller's business: it does not outlive it on the other window.
    connect(this, &QObject::destroyed, sheet, [sheet] {
        sheet->hide();
        sheet->deleteLater();
    });
}

void ViewController::attach(QWidget* host, QDialog* sheet, ViewController* presenterOrNull)
{
    // Every sheet hangs from the window without a frame of its own, whatever kind of dialog it is.
    sheet->setParent(host, sheet->windowFlags() | Qt::Sheet | Qt::FramelessWindowHint);
    // Window lists name a sheet as they name the application, not by the toolkit's spelling of its name.
    if (sheet->windowTitle().isEmpty())
        sheet->setWindowTitle(QString::fromLatin1(DefaultTitleBar::kDefaultTitle));
    sheet->setWindowModality(Qt::WindowModal);
    auto* backdrop = new SheetBackdrop;
    backdrop->setObjectName(QStringLiteral("SheetBackdrop"));
    backdrop->setAttribute(Qt::WA_TransparentForMouseEvents);
    WindowOverlay::addOverlayView(host, backdrop);
    QPointer<ViewController> presenter(presenterOrNull);
    connect(sheet, &QDialog::finished, sheet, [presenter, sheet, backdrop = QPointer<QWidget>(backdrop)](int) {
        delete backdrop.data();
        if (presenter)
            presenter->dismissViewController(sheet);
        sheet->deleteLater();
    });
    connect(sheet, &QObject::destroyed, backdrop, &QObject::deleteLater);
    hangFrom(host, sheet);
    new SheetFollower(host, sheet);
    sheet->show();
    // Only now: hangFrom() above ran before the sheet was shown, when keepOnScreen() leaves a window alone.
    keepOnScreen(sheet);
}

void ViewController::dismissViewController(QDialog*) {}

void ViewController::switchWindowContent(QWidget* next)
{
    MainQueue::async([self = QPointer<ViewController>(this), next = QPointer<QWidget>(next)] {
        if (!next)
            return;
        auto* mainWindow = self ? qobject_cast<QMainWindow*>(self->window()) : nullptr;
        // Only the window's current content hands over: a second switch queued in the same turn, or one
        // from a page that was already replaced, would otherwise throw away the page that won, or leak
        // its own.
        if (!mainWindow || mainWindow->centralWidget() != self.data()) {
            if (!next->parent())
                delete next.data();
            return;
        }
        const QRect frame = mainWindow->geometry();
        mainWindow->setCentralWidget(next); // deletes the old content, this controller included
        mainWindow->setGeometry(frame);
        FreedMemory::giveBackSoon();
    });
}

QDialog* ViewController::attachedSheet(const QWidget* window)
{
    if (!window)
        return nullptr;
    for (QDialog* dialog : window->findChildren<QDialog*>(QString(), Qt::FindDirectChildrenOnly))
        if (dialog->isVisible() && dialog->isWindow() && dialog->windowModality() == Qt::WindowModal)
            return dialog;
    return nullptr;
}

} // namespace lc
