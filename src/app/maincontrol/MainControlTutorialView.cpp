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
    {"TutorialMCAdvanceDescription", 13, Qt::AlignRight, true, 27, 21, 45},
    {"TutorialMCMirrorModeDescription", 13, Qt::AlignLeft, true, 52, 21, 22},
    {"TutorialMCStatusDescription", 13, Qt::AlignLeft, true, 273, 21, 21},
    {"TutorialMCHideDescription", 11, Qt::AlignLeft, false, 193, 53, 21},
    {"TutorialMCTouchDescription", 11, Qt::AlignLeft, false, 165, 53, 21},
    {"TutorialMCAnnotationDescription", 11, Qt::AlignLeft, false, 137, 53, 21},
    {"TutorialMCHostDescription", 11, Qt::AlignLeft, false, 109, 53, 21},
    {"TutorialMCDisconnectDescription", 11, Qt::AlignLeft, false, 81, 53, 21},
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
    // The window shows through, darkened so that the tips stay readable over it.
    painter.fillRect(rect(), QColor(0, 0, 0, 190));
    painter.setOpacity(0.25);
    const QSize picture = kPictureSize.scaled(size(), Qt::KeepAspectRatio);
    painter.drawPixmap(QRect(QPoint((width() - picture.width()) / 2, (height() - picture.height()) / 2), picture),
                       ImageAsset::pixmap(QStringLiteral("control_windows_tutorial"), picture));
}

void MainControlTutorialView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (delegate)
        delegate->tutorialViewDidDismiss();
}

} // namespace lc
