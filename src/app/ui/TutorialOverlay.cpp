#include "app/ui/TutorialOverlay.h"

#include "app/core/HomeManger.h"
#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"
#include "app/ui/Palette.h"
#include "app/ui/TutorialViewDelegate.h"
#include "platform/foundation/MainQueue.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace lc {

namespace {

// How far a tip with a line starts before (or ends after) its control's middle, so that the line meets
// the tip's edge rather than its corner.
constexpr int kConnectorClearance = 14;
constexpr int kPlatePadding = 6;
constexpr qreal kFrameRadius = 6;
constexpr qreal kArrowHead = 6;

// From the keyboard a tutorial goes the way a click sends it.
bool isDismissKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_Space;
}

// The order in which tips take their places: a tip that runs left from its control comes before those of
// controls further right, one that runs right after those of controls further right, so that the lines
// coming down from the controls pass beside the tips above them instead of through them.
bool placedBefore(const QRect& aTarget, Qt::AlignmentFlag aAlign, const QRect& bTarget, Qt::AlignmentFlag bAlign)
{
    const auto rank = [](Qt::AlignmentFlag align) { return align == Qt::AlignRight ? 0 : align == Qt::AlignLeft ? 1 : 2; };
    if (rank(aAlign) != rank(bAlign))
        return rank(aAlign) < rank(bAlign);
    if (aAlign == Qt::AlignLeft)
        return aTarget.center().x() > bTarget.center().x();
    return aTarget.center().x() < bTarget.center().x();
}

} // namespace

TutorialOverlay::TutorialOverlay(SeenFlag seen, QWidget* parent) : QWidget(parent), seen_(std::move(seen))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    // Taken back whenever something underneath takes the keyboard while the tutorial is shown.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (isVisible() && now && now != this && now->window() == window())
            MainQueue::async(this, [this] { holdFocus(); });
    });
}

TutorialOverlay::~TutorialOverlay() = default;

bool TutorialOverlay::isSeen(const SeenFlag& seen)
{
    return HomeManger::shared().storage().value(seen.key) == seen.value;
}

void TutorialOverlay::markSeen(const SeenFlag& seen)
{
    UserDefaults& storage = HomeManger::shared().storage();
    storage.set(seen.key, seen.value);
    storage.synchronize();
}

void TutorialOverlay::setBackdrop(const QString& picture, const QColor& color)
{
    backdropPicture_ = picture;
    backdropColor_ = color;
    backdropPixmap_ = {};
    update();
}

void TutorialOverlay::setArtwork(const QString& picture)
{
    artworkPicture_ = picture;
    scheduleLayout();
}

void TutorialOverlay::setTranslucent(bool translucent)
{
    translucent_ = translucent;
    for (const PlacedTip& placed : tips_)
        styleTip(placed.label, placed.tip.pixelSize);
    scheduleLayout();
}

void TutorialOverlay::styleTip(QLabel* label, int pixelSize) const
{
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    // On solid plates where nothing shows through; else white on the darkened window.
    label->setStyleSheet(translucent_ ? QStringLiteral("QLabel { color: white; background: transparent; }")
                                      : QStringLiteral("QLabel { color: white; background: %1; border-radius: 6px; "
                                                       "padding: %2px; }")
                                            .arg(Palette::titleBarBackground().name())
                                            .arg(kPlatePadding));
}

void TutorialOverlay::addTip(const Tip& tip)
{
    auto* label = new QLabel(Localization::localized(tip.textKey), this);
    label->setObjectName(tip.textKey);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment((tip.align == Qt::AlignRight ? Qt::AlignRight : tip.align == Qt::AlignHCenter ? Qt::AlignHCenter
                                                                                                   : Qt::AlignLeft) |
                        Qt::AlignTop);
    // Clicks on a tip end the tutorial like clicks anywhere else.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setFocusPolicy(Qt::NoFocus);
    styleTip(label, tip.pixelSize);
    label->hide();
    tips_.push_back({tip, label});
    scheduleLayout();
}

void TutorialOverlay::setTarget(const QString& name, const QList<QWidget*>& widgets)
{
    for (const QPointer<QWidget>& old : targets_.value(name))
        if (old)
            old->removeEventFilter(this);
    QList<QPointer<QWidget>> kept;
    for (QWidget* widget : widgets) {
        if (!widget)
            continue;
        widget->installEventFilter(this);
        kept.append(widget);
    }
    targets_.insert(name, kept);
    scheduleLayout();
}

QLabel* TutorialOverlay::tip(const QString& textKey) const
{
    for (const PlacedTip& placed : tips_)
        if (placed.tip.textKey == textKey)
            return placed.label;
    return nullptr;
}

QList<QLabel*> TutorialOverlay::tips() const
{
    QList<QLabel*> labels;
    for (const PlacedTip& placed : tips_)
        labels.append(placed.label);
    return labels;
}

QRect TutorialOverlay::targetRect(const QString& name) const
{
    return targetRects_.value(name);
}

void TutorialOverlay::dismiss()
{
    MainQueue::async(this, [this] {
        // Given before the overlay hides, so that the focus never passes through the control after it.
        QWidget* next = focusAfterDismiss_;
        if (next && next->isVisible() && next->isEnabled())
            next->setFocus(Qt::TabFocusReason);
        hide();
        markSeen(seen_);
        emit dismissed();
    });
}

QRegion TutorialOverlay::shownRegion() const
{
    QRegion region;
    for (const PlacedTip& placed : tips_)
        if (!placed.label->isHidden())
            region += placed.label->geometry();
    for (const QLineF& line : connectors_)
        region += QRectF(line.p1(), line.p2()).normalized().toAlignedRect().adjusted(-kArrowHead - 1, -kArrowHead - 1,
                                                                                   kArrowHead + 1, kArrowHead + 1);
    for (const QRect& target : targetRects_) {
        const QRect frame = target.adjusted(-kFrameInset - 2, -kFrameInset - 2, kFrameInset + 2, kFrameInset + 2);
        region += QRegion(frame).subtracted(frame.adjusted(3, 3, -3, -3));
    }
    return region;
}

void TutorialOverlay::tellDelegate()
{
    if (delegate_)
        delegate_->tutorialViewDidDismiss();
}

void TutorialOverlay::holdFocus()
{
    if (isVisible() && !hasFocus())
        setFocus(Qt::OtherFocusReason);
}

void TutorialOverlay::keyReleaseEvent(QKeyEvent* event)
{
    // The keyboard belongs to the tutorial while it is shown: nothing underneath sees a key.
    event->accept();
}

void TutorialOverlay::wheelEvent(QWheelEvent* event)
{
    event->accept();
}

bool TutorialOverlay::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        scheduleLayout();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool TutorialOverlay::focusNextPrevChild(bool next)
{
    // Tab and Shift+Tab stay here: nothing underneath is reachable while the tutorial is shown.
    if (isVisible())
        return true;
    // Hidden with the focus: the window's next control takes it, as for any widget that goes.
    return QWidget::focusNextPrevChild(next);
}

void TutorialOverlay::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    if (isDismissKey(event->key()) && !event->isAutoRepeat())
        tellDelegate();
}

void TutorialOverlay::mousePressEvent(QMouseEvent* event)
{
    // The click ends here: nothing underneath receives it.
    event->accept();
    if (!dismissOnRelease_)
        tellDelegate();
}

void TutorialOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (dismissOnRelease_)
        tellDelegate();
}

void TutorialOverlay::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    raise();
    holdFocus();
    // The window may still be settling (a toolbar added, the page scrolled): lay out once more then.
    layoutTips();
    scheduleLayout();
}

void TutorialOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    backdropPixmap_ = {};
    layoutTips();
}

void TutorialOverlay::scheduleLayout()
{
    if (layoutPending_)
        return;
    layoutPending_ = true;
    MainQueue::async(this, [this] {
        layoutPending_ = false;
        layoutTips();
    });
}

QRect TutorialOverlay::placeTip(const PlacedTip& placed, const QRect& target, const std::vector<Taken>& taken) const
{
    const Tip& tip = placed.tip;
    QLabel* label = placed.label;
    const QRect area = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    const int padding = translucent_ ? 0 : 2 * kPlatePadding;
    const int natural = QFontMetrics(label->font()).horizontalAdvance(label->text()) + 2 + padding;
    const int width = std::max(0, std::min(natural, area.width()));
    const int height = label->heightForWidth(width);
    QRect place(0, 0, width, height);

    const int clearance = tip.connector ? kConnectorClearance : 0;
    switch (tip.side) {
    case Side::below:
    case Side::above:
        if (tip.align == Qt::AlignLeft)
            place.moveLeft(tip.connector ? target.center().x() - clearance : target.left());
        else if (tip.align == Qt::AlignRight)
            place.moveRight(tip.connector ? target.center().x() + clearance : target.right());
        else
            place.moveLeft(target.center().x() - width / 2);
        if (tip.side == Side::below)
            place.moveTop(target.bottom() + 1 + kGap + (tip.connector ? 3 * kGap : 0));
        else
            place.moveBottom(target.top() - 1 - kGap - (tip.connector ? 3 * kGap : 0));
        break;
    case Side::left:
        place.moveRight(target.left() - 1 - kGap - (tip.connector ? 3 * kGap : 0));
        place.moveTop(target.center().y() - height / 2);
        break;
    case Side::right:
        place.moveLeft(target.right() + 1 + kGap + (tip.connector ? 3 * kGap : 0));
        place.moveTop(target.center().y() - height / 2);
        break;
    }
    const auto clampInto = [&area](QRect rect) {
        rect.moveLeft(std::max(area.left(), std::min(rect.left(), area.right() + 1 - rect.width())));
        rect.moveTop(std::max(area.top(), std::min(rect.top(), area.bottom() + 1 - rect.height())));
        return rect;
    };
    place = clampInto(place);
    // Away from the tips already placed and from the other controls, in the direction the tip stands.
    for (size_t round = 0; round <= taken.size(); ++round) {
        auto blocking = std::find_if(taken.begin(), taken.end(), [&](const Taken& other) {
            return other.target != tip.target && place.intersects(other.rect.adjusted(-kGap, -kGap, kGap, kGap));
        });
        if (blocking == taken.end())
            break;
        if (tip.side == Side::above)
            place.moveBottom(blocking->rect.top() - 1 - kGap);
        else
            place.moveTop(blocking->rect.bottom() + 1 + kGap);
    }
    return clampInto(place);
}

void TutorialOverlay::layoutTips()
{
    targetRects_.clear();
    connectors_.clear();
    for (auto it = targets_.cbegin(); it != targets_.cend(); ++it) {
        QRect united;
        for (const QPointer<QWidget>& widget : it.value())
            if (widget && widget->isVisible() && widget->window() == window())
                united |= QRect(mapFrom(window(), widget->mapTo(window(), QPoint(0, 0))), widget->size());
        united &= rect();
        if (!united.isEmpty())
            targetRects_.insert(it.key(), united);
    }

    std::vector<const PlacedTip*> order;
    for (const PlacedTip& placed : tips_) {
        if (targetRects_.contains(placed.tip.target))
            order.push_back(&placed);
        else
            placed.label->hide();
    }
    std::stable_sort(order.begin(), order.end(), [this](const PlacedTip* a, const PlacedTip* b) {
        return placedBefore(targetRects_.value(a->tip.target), a->tip.align, targetRects_.value(b->tip.target),
                            b->tip.align);
    });

    std::vector<Taken> taken;
    for (auto it = targetRects_.cbegin(); it != targetRects_.cend(); ++it)
        taken.push_back({it.value().adjusted(-kFrameInset, -kFrameInset, kFrameInset, kFrameInset), it.key()});
    int lowest = 0;
    for (const QRect& target : targetRects_)
        lowest = std::max(lowest, target.bottom() + 1);
    for (const PlacedTip* placed : order) {
        const QRect target = targetRects_.value(placed->tip.target);
        const QRect place = placeTip(*placed, target, taken);
        placed->label->setGeometry(place);
        placed->label->show();
        taken.push_back({place, QString()});
        lowest = std::max(lowest, place.bottom() + 1);
        if (placed->tip.connector) {
            const QPointF from = placed->tip.side == Side::above ? QPointF(target.center().x(), target.top() - 2)
                                                                 : QPointF(target.center().x(), target.bottom() + 3);
            const qreal x = std::clamp<qreal>(from.x(), place.left() + kGap, place.right() - kGap);
            const QPointF to = placed->tip.side == Side::above ? QPointF(x, place.bottom() + 3) : QPointF(x, place.top() - 3);
            connectors_.append(QLineF(to, from));
        }
    }

    artworkRect_ = {};
    artworkPixmap_ = {};
    if (!artworkPicture_.isEmpty()) {
        const QRect room = QRect(QPoint(kMargin, lowest + 2 * kGap), QPoint(width() - 1 - kMargin, height() - 1 - kMargin));
        const QImage natural = ImageAsset::image(artworkPicture_);
        if (room.height() >= kMinimumArtworkHeight && !natural.isNull()) {
            // Scaled with the window, but never so far that the illustration outweighs the tips.
            const QSize size = natural.size().scaled(room.size().boundedTo(natural.size() * kArtworkLargestScale),
                                                     Qt::KeepAspectRatio);
            artworkRect_ = QRect(QPoint(room.center().x() - size.width() / 2, room.center().y() - size.height() / 2), size);
            artworkPixmap_ = ImageAsset::pixmap(artworkPicture_, size);
        }
    }
    update();
    emit laidOut();
}

void TutorialOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath holes;
    for (const QRect& target : targetRects_)
        holes.addRoundedRect(QRectF(target).adjusted(-kFrameInset, -kFrameInset, kFrameInset, kFrameInset), kFrameRadius,
                             kFrameRadius);
    if (translucent_) {
        // Everything but the controls the tips explain is darkened.
        QPainterPath dimmed;
        dimmed.addRect(rect());
        painter.setClipPath(dimmed.subtracted(holes));
        if (!backdropPicture_.isEmpty()) {
            if (backdropPixmap_.isNull() || backdropPixmap_.deviceIndependentSize().toSize() != size())
                backdropPixmap_ = ImageAsset::pixmap(backdropPicture_, size());
            painter.drawPixmap(rect(), backdropPixmap_);
        } else {
            painter.fillRect(rect(), backdropColor_);
        }
        painter.setClipping(false);
    }
    if (!artworkPixmap_.isNull())
        painter.drawPixmap(artworkRect_, artworkPixmap_);
    painter.setPen(QPen(Palette::accentCyan(), 1.5, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(holes);
    painter.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap));
    for (const QLineF& line : connectors_) {
        painter.drawLine(line);
        // The head at the control's end.
        const qreal angle = std::atan2(line.dy(), line.dx());
        const QPointF tip = line.p2();
        for (const qreal side : {0.5, -0.5})
            painter.drawLine(tip, tip - QPointF(std::cos(angle + side) * kArrowHead, std::sin(angle + side) * kArrowHead));
    }
}

} // namespace lc
