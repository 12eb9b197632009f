#include "app/ui/DefaultTitleBar.h"

#include "app/ui/Palette.h"

#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QResizeEvent>

namespace lc {

DefaultTitleBar::DefaultTitleBar(QWidget* parent) : QWidget(parent), listName_(new QLabel(QString::fromUtf8(kDefaultTitle), this))
{
    setFixedHeight(kHeight);
    QPalette palette = listName_->palette();
    palette.setColor(QPalette::WindowText, Palette::textPrimary());
    listName_->setPalette(palette);
    listName_->setAlignment(Qt::AlignCenter);
    listName_->setTextInteractionFlags(Qt::NoTextInteraction);
    QFont font = listName_->font();
    font.setPixelSize(13);
    listName_->setFont(font);
}

void DefaultTitleBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::titleBarBackground());
}

void DefaultTitleBar::resizeEvent(QResizeEvent*)
{
    // The label starts just below the bar's top edge and centres its text in the rest.
    listName_->setGeometry(0, kLabelTop, width(), height() - kLabelTop);
}

void setDefaultTitleBar(QMainWindow* window, const QString& title)
{
    window->setWindowTitle(title);
    // The desktop's frame shows the title already: a bar of ours would say it twice.
    if (!window->windowFlags().testFlag(Qt::FramelessWindowHint))
        return;
    // Take the old bar out at once: the window itself only deletes it later.
    for (DefaultTitleBar* old : window->findChildren<DefaultTitleBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    auto* bar = new DefaultTitleBar(window);
    bar->listName()->setText(title);
    window->setMenuWidget(bar); // replaces (and deletes) a bar set before
}

} // namespace lc
