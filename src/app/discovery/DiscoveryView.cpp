#include "app/discovery/DiscoveryView.h"

#include "app/ui/ButtonStyles.h"
#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"
#include "app/ui/PageParts.h"
#include "app/ui/Palette.h"
#include "app/discovery/HomeImage.h"
#include "app/ui/ProgressSpinner.h"
#include "app/discovery/TextField.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

namespace lc {

namespace {

constexpr int kMargin = 21;
constexpr int kRowWidth = 384;
constexpr int kIconSize = 24;
constexpr int kTitleImageTop = 37;
constexpr QSize kTitleImageSize{174, 127};
constexpr int kDescriptionGap = 15;
constexpr QSize kDescriptionSize{195, 36};
constexpr int kPairingRowGap = 10;
constexpr int kIconGap = 5;
constexpr QSize kPairingFieldSize{239, 24};
constexpr int kConnectButtonGap = 10;
constexpr QSize kConnectButtonSize{106, 24};
constexpr int kDividerGap = 20;
constexpr int kDividerTextHeight = 20;
constexpr int kTextPadding = 10;
constexpr int kCaptionGap = 16;
constexpr int kCaptionHeight = 18;
constexpr int kProgressGap = 11;
constexpr int kProgressSize = 18;
constexpr int kRefreshGap = 10;
constexpr QSize kRefreshSize{50, 24};
constexpr int kFilterTextWidth = 355;
constexpr int kListGap = 12;
constexpr int kListFrame = 1;
constexpr int kListBottom = 40;
constexpr int kHistoryGap = 3;
constexpr int kHistoryWidth = 250;
// The drop-down's name, by which the page's style sheet finds it.
constexpr const char* kHistoryTableName = "connectHistoryTableView";

QString colorText(const QColor& color)
{
    return color.name(QColor::HexArgb);
}

} // namespace

DiscoveryView::DiscoveryView(QWidget* parent) : QWidget(parent)
{
    fillWithPageBackground(this);
    setupView();
}

QLabel* DiscoveryView::makeCaption(const char* key, const QColor& color)
{
    return lc::makeCaption(Localization::localized(QString::fromLatin1(key)), color, this);
}

QPushButton* DiscoveryView::makeIconButton(const char* image, QWidget* parent)
{
    return lc::makeIconButton(QString::fromLatin1(image), QSize(kIconSize, kIconSize), QSize(kIconSize, kIconSize), parent);
}

QTableWidget* DiscoveryView::makeTable(QWidget* parent, int tag, const QString& name)
{
    // The table's look comes from its parent's style sheet, given before the table is made: a table styles
    // its scroll bars as it is made, and a sheet of its own would then style every part of it again. The
    // headers are hidden before the column is added: a shown header measures its sections, in a bold face
    // of the font that nothing else on the first window uses, whose file would be read for it.
    // Named as it is made, before anything styles it, so that the page's sheet finds it by its name.
    auto* table = new QTableWidget(parent);
    table->setObjectName(name);
    table->setProperty("tag", tag);
    connect(table, &QTableWidget::cellClicked, this, [this, tag](int row, int) { emit rowClicked(tag, row); });
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setColumnCount(1);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->setShowGrid(false);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setFocusPolicy(Qt::StrongFocus);
    table->setFrameStyle(0);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    return table;
}

void DiscoveryView::setupView()
{
    // The page's one style sheet, given before it has any widget (a sheet given later styles every widget
    // already made again): the drop-down of earlier codes, in the page's colours, framed so that it stands
    // apart from what it lies over.
    setStyleSheet(rowListStyle(QStringLiteral("QTableWidget#%1").arg(QLatin1String(kHistoryTableName)),
                               Palette::titleBarBackground(), Palette::strokeLight(), false));

    connetDescriptionText_ = makeCaption(kSameNetworkKey, Palette::textPrimary());
    connetDescriptionText_->setWordWrap(true);
    connetDescriptionText_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    titleImage_ = new HomeImage(this);
    titleImage_->setScaledContents(true);
    titleImage_->setPixmap(ImageAsset::pixmap(QString::fromLatin1(kTitleImage), kTitleImageSize));

    pairingCodeImage_ = new QLabel(this);
    pairingCodeImage_->setPixmap(ImageAsset::pixmap(QString::fromLatin1(kPairingCodeImage), QSize(kIconSize, kIconSize)));

    pairingCodeText_ = new TextField(this);
    pairingCodeText_->setProperty("tag", 0);
    pairingCodeText_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont fieldFont = pairingCodeText_->font();
    fieldFont.setPointSizeF(13);
    pairingCodeText_->setFont(fieldFont);
    pairingCodeText_->setStyleSheet(QStringLiteral("QLineEdit { background: white; color: black; border: 1px solid "
                                                   "#c9cad6; border-radius: 3px; padding: 0 4px; }"));

    connectButton_ = new QPushButton(Localization::localized(QString::fromLatin1(kConnectTitleKey)), this);
    connectButton_->setAutoDefault(false);
    connectButton_->setFocusPolicy(Qt::StrongFocus);
    connectButton_->setCursor(Qt::PointingHandCursor);
    connect(connectButton_, &QPushButton::clicked, this, [this] { didSelectPairCode(); });
    setConnectButtonReady(false);

    line_ = new QFrame(this);
    line_->setStyleSheet(QStringLiteral("QFrame { background: %1; border: none; }").arg(colorText(Palette::textHint())));

    dividingLineText_ = makeCaption(kDividingLineKey, Palette::textHint());
    dividingLineText_->setAlignment(Qt::AlignCenter);

    connetDeviceImage_ = new QLabel(this);
    connetDeviceImage_->setPixmap(ImageAsset::pixmap(QString::fromLatin1(kDeviceImage), QSize(kIconSize, kIconSize)));

    connetDeviceText_ = makeCaption(kConnectDevicesKey, Palette::textPrimary());
    connetDeviceText_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    progressIndicator_ = new ProgressSpinner(this);
    progressIndicator_->startAnimation();
    progressIndicator_->setHidden(true);

    filterButton_ = makeIconButton(kFilterImage, this);
    connect(filterButton_, &QPushButton::clicked, this, [this] { didSelectFilter(); });

    refreshButton_ = new QPushButton(this);
    refreshButton_->setIcon(QIcon(ImageAsset::pixmap(QString::fromLatin1(kRefreshImage), QSize(kIconSize, kIconSize))));
    refreshButton_->setIconSize(QSize(kIconSize - 6, kIconSize - 6));
    refreshButton_->setFocusPolicy(Qt::StrongFocus);
    refreshButton_->setToolTip(Localization::localized(QStringLiteral("RefreshButtonTitle")));
    refreshButton_->setCursor(Qt::PointingHandCursor);
    applyOutlineStyle(refreshButton_, Palette::windowBackground(), Qt::white, kCornerRadius);
    connect(refreshButton_, &QPushButton::clicked, this, [this] { didSelectRefresh(); });

    filterView_ = new QWidget(this);
    fillWithPageBackground(filterView_);
    filterView_->setHidden(true);
    closeFilterButton_ = makeIconButton(kCloseFilterImage, filterView_);
    connect(closeFilterButton_, &QPushButton::clicked, this, [this] { didSelectCloseFilter(); });
    filterText_ = new TextField(filterView_);
    filterText_->setProperty("tag", 1);
    filterText_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    filterText_->setFont(fieldFont);
    filterText_->setStyleSheet(pairingCodeText_->styleSheet());

    deviceListScrollView_ = new QWidget(this);
    deviceListScrollView_->setAutoFillBackground(true);
    QPalette listColors = deviceListScrollView_->palette();
    listColors.setColor(QPalette::Window, Palette::titleBarBackground());
    deviceListScrollView_->setPalette(listColors);
    // The board list's look, given before the list's widgets are made (see makeTable).
    deviceListScrollView_->setStyleSheet(
        rowListStyle(QStringLiteral("QTableWidget"), Palette::titleBarBackground(), Qt::transparent, true));
    deviceListTableView_ = makeTable(deviceListScrollView_, kBoardTableTag);
    discoveryProblemText_ = new QLabel(deviceListScrollView_);
    discoveryProblemText_->setObjectName(QStringLiteral("discoveryProblemText"));
    discoveryProblemText_->setTextFormat(Qt::PlainText);
    discoveryProblemText_->setWordWrap(true);
    discoveryProblemText_->setAlignment(Qt::AlignCenter);
    discoveryProblemText_->setStyleSheet(QStringLiteral("QLabel { color: white; background: transparent; }"));
    discoveryProblemText_->setHidden(true);
    // While the list is empty and nothing is wrong, the page says that it is looking.
    searchingText_ = new QLabel(Localization::localized(QStringLiteral("DiscoverySearchingDescription")), deviceListScrollView_);
    searchingText_->setObjectName(QStringLiteral("searchingText"));
    searchingText_->setWordWrap(true);
    searchingText_->setAlignment(Qt::AlignCenter);
    searchingText_->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }")
                                      .arg(Palette::textPrimary().name(QColor::HexArgb)));
    searchingText_->setHidden(true);

    // Tab follows the page as it reads: the code and its button, the list's buttons, the list.
    setTabOrder(pairingCodeText_, connectButton_);
    setTabOrder(connectButton_, filterText_);
    setTabOrder(filterText_, closeFilterButton_);
    setTabOrder(closeFilterButton_, refreshButton_);
    setTabOrder(refreshButton_, filterButton_);
    setTabOrder(filterButton_, deviceListTableView_);

    layoutViews();
}

QTableWidget* DiscoveryView::connectHistoryTableView()
{
    if (connectHistoryTableView_)
        return connectHistoryTableView_;
    // Made after every other widget of the page, so that the drop-down lies above them all; styled by
    // the page's sheet (see setupView's start).
    connectHistoryTableView_ = makeTable(this, kHistoryTableTag, QLatin1String(kHistoryTableName));
    connectHistoryTableView_->setHidden(true);
    // The drop-down belongs to the field: it opens and closes with the field's focus.
    connectHistoryTableView_->setFocusPolicy(Qt::NoFocus);
    placeConnectHistoryTableView();
    return connectHistoryTableView_;
}

void DiscoveryView::placeConnectHistoryTableView()
{
    if (!connectHistoryTableView_)
        return;
    // Under the code's field.
    connectHistoryTableView_->setGeometry(kMargin, pairingCodeText_->geometry().bottom() + 1 + kHistoryGap, kHistoryWidth,
                                          connectHistoryTableViewH_ + 2 * kListFrame);
}

void DiscoveryView::setConnectButtonReady(bool ready)
{
    connectButtonReady_ = ready;
    if (ready)
        applyOutlineStyle(connectButton_, Palette::panelBackground(), Qt::white, kCornerRadius);
    else
        applyClippedOutlineStyle(connectButton_, Palette::panelBackground(), Palette::textDisabled(), kCornerRadius);
}

void DiscoveryView::setDeviceListTableViewH(int height)
{
    deviceListTableViewH_ = height;
    layoutViews();
}

void DiscoveryView::setConnectHistoryTableViewH(int height)
{
    connectHistoryTableViewH_ = height;
    layoutViews();
}

void DiscoveryView::setDiscoveryProblem(const QString& text)
{
    discoveryProblemText_->setText(text);
    discoveryProblemText_->setHidden(text.isEmpty());
    layoutViews();
}

void DiscoveryView::setProgressIndicatorHidden(bool hidden)
{
    progressIndicator_->setHidden(hidden);
}

void DiscoveryView::setFilterViewHidden(bool hidden)
{
    filterView_->setHidden(hidden);
    if (!hidden)
        filterView_->raise();
    if (connectHistoryTableView_)
        connectHistoryTableView_->raise();
}

void DiscoveryView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutViews();
}

void DiscoveryView::layoutViews()
{
    titleImage_->setGeometry(QRect(QPoint(kMargin, kTitleImageTop), kTitleImageSize));
    const int titleCentre = kTitleImageTop + kTitleImageSize.height() / 2;
    connetDescriptionText_->setGeometry(titleImage_->geometry().right() + 1 + kDescriptionGap,
                                        titleCentre - kDescriptionSize.height() / 2, kDescriptionSize.width(),
                                        kDescriptionSize.height());

    const int pairingTop = titleImage_->geometry().bottom() + 1 + kPairingRowGap;
    pairingCodeImage_->setGeometry(kMargin, pairingTop, kIconSize, kIconSize);
    pairingCodeText_->setGeometry(QRect(QPoint(kMargin + kIconSize + kIconGap, pairingTop), kPairingFieldSize));
    connectButton_->setGeometry(
        QRect(QPoint(pairingCodeText_->geometry().right() + 1 + kConnectButtonGap, pairingTop), kConnectButtonSize));

    const int lineTop = pairingTop + kPairingFieldSize.height() + kDividerGap;
    const int rowLeft = (width() - kRowWidth) / 2;
    line_->setGeometry(rowLeft, lineTop, kRowWidth, 1);
    const int dividerWidth = QFontMetrics(dividingLineText_->font()).horizontalAdvance(dividingLineText_->text()) +
                             kTextPadding;
    dividingLineText_->setGeometry((width() - dividerWidth) / 2, lineTop - kDividerTextHeight / 2, dividerWidth,
                                   kDividerTextHeight);

    const int captionTop = lineTop + 1 + kCaptionGap;
    const int captionCentre = captionTop + kRefreshSize.height() / 2;
    connetDeviceImage_->setGeometry(kMargin, captionCentre - kIconSize / 2, kIconSize, kIconSize);
    const int captionWidth =
        QFontMetrics(connetDeviceText_->font()).horizontalAdvance(connetDeviceText_->text()) + kTextPadding;
    connetDeviceText_->setGeometry(kMargin + kIconSize + kIconGap, captionCentre - kCaptionHeight / 2, captionWidth,
                                   kCaptionHeight);
    progressIndicator_->setGeometry(connetDeviceText_->geometry().right() + 1 + kProgressGap,
                                    captionCentre - kProgressSize / 2, kProgressSize, kProgressSize);
    const int right = width() - kMargin;
    filterButton_->setGeometry(right - kIconSize, captionCentre - kIconSize / 2, kIconSize, kIconSize);
    refreshButton_->setGeometry(QRect(QPoint(right - kIconSize - kRefreshGap - kRefreshSize.width(), captionTop),
                                      kRefreshSize));
    filterView_->setGeometry(kMargin, captionTop, right - kMargin, kRefreshSize.height());
    filterText_->setGeometry(0, 0, kFilterTextWidth, kRefreshSize.height());
    closeFilterButton_->setGeometry(filterView_->width() - kIconSize, 0, kIconSize, kIconSize);

    const int listTop = captionTop + kRefreshSize.height() + kListGap;
    const int listHeight = std::max(0, height() - kListBottom - listTop);
    deviceListScrollView_->setGeometry(rowLeft, listTop, kRowWidth, listHeight);
    // The table's rows and its one-pixel frame: a full list shows no scroll bar.
    const int tableHeight = deviceListTableViewH_ > 0 ? std::min(deviceListTableViewH_ + 2 * kListFrame, listHeight) : 0;
    deviceListTableView_->setGeometry(0, 0, kRowWidth, tableHeight);
    const int problemTop = tableHeight + kListGap;
    const int problemHeight = discoveryProblemText_->heightForWidth(kRowWidth - 2 * kTextPadding);
    searchingText_->setHidden(deviceListTableViewH_ > 0 || !discoveryProblemText_->isHidden());
    const int searchingHeight = searchingText_->heightForWidth(kRowWidth - 2 * kTextPadding);
    searchingText_->setGeometry(kTextPadding, problemTop, kRowWidth - 2 * kTextPadding,
                                std::max(0, std::min(searchingHeight, listHeight - problemTop)));
    discoveryProblemText_->setGeometry(kTextPadding, problemTop, kRowWidth - 2 * kTextPadding,
                                       std::max(0, std::min(problemHeight, listHeight - problemTop)));

    placeConnectHistoryTableView();
}

void DiscoveryView::didSelectRefresh()
{
    if (delegate_)
        delegate_->refreshDiscovery();
}

void DiscoveryView::didSelectPairCode()
{
    if (delegate_)
        delegate_->connectWithPairingCode();
}

void DiscoveryView::didSelectFilter()
{
    if (delegate_)
        delegate_->openFilter();
}

void DiscoveryView::didSelectCloseFilter()
{
    if (delegate_)
        delegate_->closeFilter();
}

} // namespace lc
