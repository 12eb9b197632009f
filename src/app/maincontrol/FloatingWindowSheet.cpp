#include "app/maincontrol/FloatingWindowSheet.h"

#include "app/channel/IncomingVocabulary.h"
#include "app/channel/SocketManager.h"
#include "app/core/HomeManger.h"
#include "app/core/Localization.h"
#include "app/maincontrol/ModeratorSession.h"
#include "app/ui/ButtonStyles.h"
#include "app/ui/PageScroller.h"
#include "app/ui/Palette.h"
#include "platform/foundation/MainQueue.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace lc {

namespace {

constexpr int kHeadingTop = 28;
constexpr int kLeading = 30;
constexpr int kTrailing = 26;
constexpr int kHeadingHeight = 20;
constexpr int kHeadingPixels = 14;
constexpr int kDescriptionPixels = 12;
// Room for one line of the explanation.
constexpr int kDescriptionHeight = 18;
constexpr int kListSide = 8;
constexpr int kRowTextPadding = 22;
constexpr int kListHeight = 252;
constexpr QSize kBackSize{52, 24};
constexpr int kBackBottom = 20;
constexpr int kBackTrailing = 26;

} // namespace

FloatingWindowSheet::FloatingWindowSheet(QWidget* parent)
    : QDialog(parent), devices_(candidates(HomeManger::shared().deviceListArray)),
      descriptionText_(new QLabel(Localization::localized(QStringLiteral("FloatingWindowTitle")), this)),
      subDescriptionText_(new QLabel(Localization::localized(QStringLiteral("FloatingWindowDescription")), this)),
      listScrollView_(new QScrollArea(this)), listTableView_(new QWidget),
      cancelButton_(new QPushButton(Localization::localized(QStringLiteral("Back")), this))
{
    setObjectName(QStringLiteral("FloatingWindowSheet"));
    setWindowTitle(Localization::localized(QStringLiteral("FloatingWindowTitle")));
    descriptionText_->setStyleSheet(QStringLiteral("color: white; background: #3f446d;"));
    descriptionText_->setWordWrap(true);
    // The heading above its explanation: larger and bold, the explanation smaller and dimmer.
    QFont heading = descriptionText_->font();
    heading.setPixelSize(kHeadingPixels);
    heading.setBold(true);
    descriptionText_->setFont(heading);
    QFont small = subDescriptionText_->font();
    small.setPixelSize(kDescriptionPixels);
    subDescriptionText_->setFont(small);
    subDescriptionText_->setWordWrap(true);
    subDescriptionText_->setStyleSheet(QStringLiteral("color: %1; background: #3f446d;").arg(colorWithHex(u"ffffff", 0.6).name(QColor::HexArgb)));
    listScrollView_->setFrameShape(QFrame::NoFrame);
    // Its rows take the focus, not the list itself.
    listScrollView_->setFocusPolicy(Qt::NoFocus);
    listScrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listScrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    listScrollView_->setStyleSheet(QStringLiteral("QScrollArea { background: #383c60; }") + darkScrollBarStyle());
    listScrollView_->setWidget(listTableView_);
    listTableView_->setAutoFillBackground(true);
    QPalette colors = listTableView_->palette();
    colors.setColor(QPalette::Window, colorWithHex(u"4b507a"));
    listTableView_->setPalette(colors);
    applyOutlineStyle(cancelButton_, colorWithHex(u"3f446d"), Qt::white, 12);
    cancelButton_->setObjectName(QStringLiteral("backButton"));
    cancelButton_->setAutoDefault(false);
    connect(cancelButton_, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });

    observations_.add(QString::fromLatin1(incoming::kHostControllerClientRefresh), [this](const Notification&) {
        devices_ = candidates(HomeManger::shared().deviceListArray);
        MainQueue::async(this, [this] { reloadList(); });
    }, Delivery::PostingThread);
    for (const char* name : {notifications::kDismissAllAlertview, "closeFloatingview"})
        observations_.add(QString::fromLatin1(name), [this](const Notification&) { MainQueue::async(this, [this] { closeSheet(); }); },
                          Delivery::PostingThread);
    reloadList();
}

QList<Device> FloatingWindowSheet::candidates(const QList<Device>& list)
{
    QList<Device> result;
    for (const Device& device : list)
        if (isCastingStatus(device.status))
            result.append(device);
    return result;
}

void FloatingWindowSheet::reloadList()
{
    tableViewH_ = static_cast<int>(devices_.size() + 1) * kRowHeight;
    qDeleteAll(rows_);
    rows_.clear();
    for (int index = 0; index < devices_.size(); ++index) {
        auto* row = new QPushButton(devices_.at(index).name.value_or(QString()), listTableView_);
        row->setObjectName(QStringLiteral("floatingRow"));
        row->setFocusPolicy(Qt::StrongFocus);
        row->setCursor(Qt::PointingHandCursor);
        row->setStyleSheet(QStringLiteral("QPushButton { color: white; background: #4b507a; border: none; "
                                          "border-bottom: 1px solid rgba(255,255,255,26); text-align: left; padding-left: %1px; }"
                                          "QPushButton:focus { border: 1px solid #25ffff; }")
                               .arg(kRowTextPadding));
        connect(row, &QPushButton::clicked, this, [this, index] { shouldSelectRow(index); });
        rows_.append(row);
        row->show();
    }
    layoutViews();
}

bool FloatingWindowSheet::shouldSelectRow(int row)
{
    if (row < 0 || row >= devices_.size())
        return false;
    const Device chosen = devices_.at(row);
    HomeManger::shared().mode = HostMode::floating;
    ModeratorSession::socket().sendHostRefreshMode(chosen.ip, chosen.name, chosen.uid);
    done(QDialog::Accepted);
    return true;
}

void FloatingWindowSheet::closeSheet()
{
    if (isVisible())
        done(QDialog::Rejected);
}

void FloatingWindowSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!rows_.isEmpty())
        rows_.front()->setFocus();
    else
        cancelButton_->setFocus();
}

void FloatingWindowSheet::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    layoutViews();
}

void FloatingWindowSheet::layoutViews()
{
    descriptionText_->setGeometry(kLeading, kHeadingTop, width() - kLeading - kTrailing, kHeadingHeight);
    subDescriptionText_->setGeometry(kLeading, kHeadingTop + kHeadingHeight + 3, width() - kLeading - kTrailing, kDescriptionHeight);
    const int listTop = kHeadingTop + kHeadingHeight + 3 + kDescriptionHeight + 4;
    const int listHeight = std::min(kListHeight, std::max(0, height() - listTop - 15 - kBackSize.height() - kBackBottom));
    listScrollView_->setGeometry(kListSide, listTop, width() - 2 * kListSide, listHeight);
    // The viewport takes its new width only when the list is next laid out: the rows follow the list's
    // own width less its scroll bar, which always shows.
    const int rowWidth = std::max(0, listScrollView_->width() - 2 * listScrollView_->frameWidth() -
                                         listScrollView_->verticalScrollBar()->sizeHint().width());
    listTableView_->resize(rowWidth, tableViewH_);
    for (int index = 0; index < rows_.size(); ++index) {
        QPushButton* row = rows_.at(index);
        row->setGeometry(0, index * kRowHeight, rowWidth, kRowHeight);
        // A long name ends in an ellipsis (the row's text starts after its padding).
        const QString name = devices_.value(index).name.value_or(QString());
        row->setText(row->fontMetrics().elidedText(name, Qt::ElideRight, std::max(0, rowWidth - kRowTextPadding - 8)));
        row->setToolTip(row->text() == name ? QString() : name);
    }
    const int backWidth = fittedButtonWidth(cancelButton_, kBackSize.width());
    cancelButton_->setGeometry(width() - kBackTrailing - backWidth, height() - kBackBottom - kBackSize.height(), backWidth,
                               kBackSize.height());
}

void FloatingWindowSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), colorWithHex(u"3f446d"));
}

} // namespace lc
