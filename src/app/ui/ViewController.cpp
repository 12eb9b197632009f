#include "app/ui/ViewController.h"

#include "platform/foundation/MainQueue.h"

#include <QDialog>
#include <QMainWindow>
#include <QPointer>

namespace lc {

void ViewController::presentAsSheet(QDialog* sheet)
{
    QWidget* host = window();
    sheet->setParent(host, sheet->windowFlags() | Qt::Sheet);
    sheet->setWindowModality(Qt::WindowModal);
    QPointer<ViewController> presenter(this);
    connect(sheet, &QDialog::finished, sheet, [presenter, sheet](int) {
        if (presenter)
            presenter->dismissViewController(sheet);
        sheet->deleteLater();
    });
    sheet->show();
}

void ViewController::dismissViewController(QDialog*) {}

void ViewController::switchWindowContent(QWidget* next)
{
    MainQueue::async([self = QPointer<ViewController>(this), next = QPointer<QWidget>(next)] {
        if (!self || !next)
            return;
        auto* mainWindow = qobject_cast<QMainWindow*>(self->window());
        if (!mainWindow || static_cast<QWidget*>(mainWindow) == self.data())
            return;
        const QRect frame = mainWindow->geometry();
        mainWindow->setCentralWidget(next); // deletes the old content, this controller included
        mainWindow->setGeometry(frame);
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
