#include "app/castkit/AnnotationColorFloatingBar.h"

#include "app/castkit/ImageButton.h"
#include "app/ui/Palette.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace lc {
namespace {

constexpr std::array<const char*, AnnotationColorFloatingBar::kColorCount> kPenNames{"yellow", "blue", "red", "green"};
constexpr int kInitialColorTag = 1;

} // namespace

AnnotationColorFloatingBar::Look AnnotationColorFloatingBar::floatingLook()
{
    return {"floatingtool_pen_%1_normal", "floatingtool_pen_%1_selected_normal", "floatingtool_pen_clear_normal",
            "floatingtool_pen_replay_normal", QSize(kButtonSide, kButtonSide), 12, 1, 2, 12.0,
            Palette::annotationBarBackground(), true};
}

AnnotationColorFloatingBar::AnnotationColorFloatingBar(QWidget* parent) : AnnotationColorFloatingBar(floatingLook(), parent)
{
}

AnnotationColorFloatingBar::AnnotationColorFloatingBar(const Look& look, QWidget* parent)
    : QWidget(parent), look_(look),
      annotationColors_{Palette::penYellow(), Palette::penBlue(), Palette::penRed(), Palette::penGreen()}
{
    setAttribute(Qt::WA_TranslucentBackground);
    const QSize side = look_.button;
    int left = look_.firstLeft;
    for (int tag = 0; tag < kColorCount; ++tag) {
        const QString pen = QString::fromLatin1(kPenNames[static_cast<size_t>(tag)]);
        QPushButton* button = makeImageButton(this, QString::fromLatin1(look_.penImage).arg(pen),
                                              QString::fromLatin1(look_.selectedPenImage).arg(pen));
        button->setProperty("tag", tag);
        button->setChecked(tag == kInitialColorTag);
        button->setAccessibleName(pen);
        button->setGeometry(left, 0, side.width(), side.height());
        connect(button, &QPushButton::clicked, this, [this, button] { didSelectColor(button); });
        colorButtons_[static_cast<size_t>(tag)] = button;
        left += side.width() + look_.colorGap;
    }
    left += look_.actionGap - look_.colorGap;
    clearAllButton_ = makeImageButton(this, QString::fromLatin1(look_.clearImage));
    clearAllButton_->setAccessibleName(QStringLiteral("clear all"));
    clearAllButton_->setGeometry(left, 0, side.width(), side.height());
    connect(clearAllButton_, &QPushButton::clicked, this, [this] { didSelectClearAll(); });
    left += side.width() + look_.actionGap;
    undoButton_ = makeImageButton(this, QString::fromLatin1(look_.undoImage));
    undoButton_->setAccessibleName(QStringLiteral("undo"));
    undoButton_->setGeometry(left, 0, side.width(), side.height());
    connect(undoButton_, &QPushButton::clicked, this, [this] { didSelectUndo(); });
    undoButton_->setGraphicsEffect(new QGraphicsOpacityEffect(undoButton_));
    setUndoButtonAlpha(look_.dimsUndo ? kUndoDimmedAlpha : 1.0);
}

int AnnotationColorFloatingBar::selectedColorTag() const
{
    for (int tag = 0; tag < kColorCount; ++tag)
        if (colorButtons_[static_cast<size_t>(tag)]->isChecked())
            return tag;
    return -1;
}

void AnnotationColorFloatingBar::setUndoButtonAlpha(double alpha)
{
    undoAlpha_ = alpha;
    static_cast<QGraphicsOpacityEffect*>(undoButton_->graphicsEffect())->setOpacity(alpha);
}

void AnnotationColorFloatingBar::didSelectColor(QAbstractButton* sender)
{
    // Exactly one pen is on afterwards, also when the one already on is clicked again (its own toggle
    // has just turned it off).
    for (QObject* child : children())
        if (auto* button = qobject_cast<QAbstractButton*>(child))
            button->setChecked(false);
    sender->setChecked(true);
    const int tag = sender->property("tag").toInt();
    if (delegate_ && tag >= 0 && tag < kColorCount)
        delegate_->colorBarDidSelectColor(annotationColors_[static_cast<size_t>(tag)]);
}

void AnnotationColorFloatingBar::didSelectClearAll()
{
    if (delegate_)
        delegate_->colorBarDidSelectClearAll();
}

void AnnotationColorFloatingBar::didSelectUndo()
{
    if (delegate_)
        delegate_->colorBarDidSelectUndo();
}

void AnnotationColorFloatingBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Buttons centred vertically on whatever height the host gives.
    const int top = (height() - look_.button.height()) / 2;
    for (QObject* child : children())
        if (auto* button = qobject_cast<QPushButton*>(child))
            button->move(button->x(), top);
}

void AnnotationColorFloatingBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), look_.cornerRadius, look_.cornerRadius);
    painter.fillPath(shape, look_.background);
    painter.setPen(QPen(look_.background, 1.0));
    painter.drawPath(shape);
}

} // namespace lc
