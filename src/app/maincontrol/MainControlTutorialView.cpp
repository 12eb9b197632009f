#include "app/maincontrol/MainControlTutorialView.h"

#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"
#include "app/ui/NonInteractiveTextView.h"
#include "app/ui/TutorialViewDelegate.h"

#include <QMouseEvent>
#include <QPainter>

namespace lc {

namespace {

constexpr QSize kPictureSize{426, 662};
constexpr int kTipHeight = 23;

struct Tip {
    const char* key;
    int pointSize;
    Qt::Alignment alignment;
    bool fromTop; // else from the bottom
    int offset;
    int leading;
    int trailing;
};

constexpr Tip kTips[] = {
    {"TutorialMCAdvanceDescription", 15, Qt::AlignRight, true, 27, 21, 45},
    {"TutorialMCMirrorModeDescription", 15, Qt::AlignLeft, true, 52, 21, 22},
    {"TutorialMCStatusDescription", 15, Qt::AlignLeft, true, 273, 21, 21},
    {"TutorialMCHideDescription", 12, Qt::AlignLeft, false, 193, 53, 21},
    {"TutorialMCTouchDescription", 12, Qt::AlignLeft, false, 165, 53, 21},
    {"TutorialMCAnnotationDescription", 12, Qt::AlignLeft, false, 137, 53, 21},
    {"TutorialMCHostDescription", 12, Qt::AlignLeft, false, 109, 53, 21},
    {"TutorialMCDisconnectDescription", 12, Qt::AlignLeft, false, 81, 53, 21},
};

} // namespace

MainControlTutorialView::MainControlTutorialView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mainControlTutorialView"));
    setAttribute(Qt::WA_TranslucentBackground);
    for (const Tip& tip : kTips) {
        auto* text = new NonInteractiveTextView(this);
        text->setObjectName(QString::fromLatin1(tip.key));
        text->setReadOnly(true);
        text->setFrameShape(QFrame::NoFrame);
        text->setFocusPolicy(Qt::NoFocus);
        text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        text->viewport()->setAutoFillBackground(false);
        text->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; color: white; }"));
        QFont font = text->font();
        font.setPointSize(tip.pointSize);
        text->setFont(font);
        text->document()->setDocumentMargin(0);
        text->setPlainText(Localization::localized(QString::fromLatin1(tip.key)));
        text->setAlignment(tip.alignment);
        tips_.append(text);
    }
}

void MainControlTutorialView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (int index = 0; index < tips_.size(); ++index) {
        const Tip& tip = kTips[index];
        const int top = tip.fromTop ? tip.offset : height() - tip.offset - kTipHeight;
        tips_.at(index)->setGeometry(tip.leading, top, std::max(0, width() - tip.leading - tip.trailing), kTipHeight);
    }
}

void MainControlTutorialView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(QRect(QPoint(0, 0), size()), ImageAsset::pixmap(QStringLiteral("control_windows_tutorial"), kPictureSize));
}

void MainControlTutorialView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (delegate)
        delegate->tutorialViewDidDismiss();
}

} // namespace lc
