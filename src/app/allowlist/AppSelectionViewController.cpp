#include "app/allowlist/AppSelectionViewController.h"

#include "app/allowlist/AllowListAddCell.h"
#include "app/allowlist/AppSearchContainer.h"
#include "app/allowlist/AppSelectionCellView.h"
#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"
#include "app/ui/ButtonStyles.h"
#include "app/ui/Palette.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/SerialQueue.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

namespace lc {
namespace {

const QColor kHighlight(0x25, 0xFF, 0xFF);

// Desktop files are read here, never on the main thread.
SerialQueue& scanQueue()
{
    static SerialQueue queue(QStringLiteral("allowlist.scan"));
    return queue;
}

} // namespace

QPixmap applicationIcon(const QString& icon, int size)
{
    if (icon.isEmpty())
        return {};
    const QIcon found = QFileInfo(icon).isAbsolute() ? QIcon(icon) : QIcon::fromTheme(icon);
    return found.isNull() ? QPixmap() : found.pixmap(size, size);
}

AppSelectionViewController::AppSelectionViewController(QWidget* parent) : QWidget(parent) {}

void AppSelectionViewController::start()
{
    setupUI();
    loadInstalledApps();
}

void AppSelectionViewController::setupUI()
{
    dialogView_ = new QWidget(this);
    dialogView_->setObjectName(QStringLiteral("dialog"));
    dialogView_->setAttribute(Qt::WA_StyledBackground);
    dialogView_->setStyleSheet(QStringLiteral("QWidget#dialog { background: #383C60; }"));
    dialogView_->setFixedSize(kDialogSize);

    auto* header = new QWidget(dialogView_);
    header->setObjectName(QStringLiteral("header"));
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(QStringLiteral("QWidget#header { background: #4B507A; }"));
    header->setGeometry(0, 0, kDialogSize.width(), 32);
    titleLabel_ = new QLabel(Localization::localized(QStringLiteral("AllowListSelectTitle")), header);
    titleLabel_->setFont(allowListFont(13));
    titleLabel_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    titleLabel_->setGeometry(10, 0, kDialogSize.width() - 10 - 40, 32);
    closeButton_ = new QPushButton(header);
    closeButton_->setFlat(true);
    closeButton_->setIcon(QIcon(ImageAsset::pixmap(QStringLiteral("cancel_normal"), QSize(12, 12))));
    closeButton_->setIconSize(QSize(12, 12));
    closeButton_->setStyleSheet(QStringLiteral("QPushButton { border: 0px; background: transparent; }"
                                               "QPushButton:focus { border: 2px solid #25FFFF; }"));
    closeButton_->setToolTip(Localization::localized(QStringLiteral("CancelButtonTitle")));
    closeButton_->setGeometry(kDialogSize.width() - 40, 0, 40, 32);
    closeButton_->setCursor(Qt::PointingHandCursor);
    connect(closeButton_, &QPushButton::clicked, this, &AppSelectionViewController::didTapClose);

    descriptionLabel_ = new QLabel(Localization::localized(QStringLiteral("AllowListSelectDescription")), dialogView_);
    descriptionLabel_->setFont(allowListFont(13));
    descriptionLabel_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    descriptionLabel_->setAlignment(Qt::AlignCenter);
    descriptionLabel_->setWordWrap(true);
    descriptionLabel_->setGeometry(30, 62 - 20, kDialogSize.width() - 60, 40);

    searchContainer_ = new AppSearchContainer(dialogView_);
    searchContainer_->setGeometry(30, 92, 256, 32);
    QPointer<AppSelectionViewController> weak(this);
    searchContainer_->onHoverChanged = [weak](bool inside) {
        if (weak)
            weak->updateSearchBorder(inside);
    };
    searchField_ = new QLineEdit(searchContainer_);
    searchField_->setFrame(false);
    searchField_->setFont(allowListFont(14));
    searchField_->setPlaceholderText(Localization::localized(QStringLiteral("AllowListSelectSearchPlaceholder")));
    searchField_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: black; border: 0px; }"));
    searchField_->setGeometry(10, 0, 256 - 20, 32);
    searchField_->installEventFilter(this);
    connect(searchField_, &QLineEdit::textChanged, this, &AppSelectionViewController::applySearchFilter);

    confirmButton_ = new QPushButton(Localization::localized(QStringLiteral("AllowListSelectConfirm")), dialogView_);
    confirmButton_->setFont(allowListFont(14));
    confirmButton_->setGeometry((kDialogSize.width() - 120) / 2, kDialogSize.height() - 24 - 32, 120, 32);
    applyOutlineStyle(confirmButton_, Palette::windowBackground(), Qt::white, 16);
    connect(confirmButton_, &QPushButton::clicked, this, &AppSelectionViewController::didConfirm);

    tableView_ = new QListWidget(dialogView_);
    const int tableTop = 92 + 32 + 12;
    tableView_->setGeometry(0, tableTop, kDialogSize.width(), confirmButton_->y() - 12 - tableTop);
    tableView_->setFrameShape(QFrame::NoFrame);
    tableView_->setSelectionMode(QAbstractItemView::NoSelection);
    // Up and Down move through the rows, Space ticks the current one.
    tableView_->setFocusPolicy(Qt::StrongFocus);
    tableView_->installEventFilter(this);
    tableView_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tableView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableView_->setStyleSheet(QStringLiteral("QListWidget { background: #383C60; border: 0px; }"
                                             "QListWidget::item { background: transparent; border: 0px; }"
                                             "QListWidget::item:focus { background: #4B507A; border: 1px solid #25FFFF; }"));
    connect(tableView_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { toggleSelection(tableView_->row(item)); });
    // Reading order: the close button in the header, the search field, the list, Confirm.
    setTabOrder(closeButton_, searchField_);
    setTabOrder(searchField_, tableView_);
    setTabOrder(tableView_, confirmButton_);
    resizeEvent(nullptr);
}

void AppSelectionViewController::loadInstalledApps()
{
    selectedBundleIDs_ = alreadyAddedBundleIDs;
    QPointer<AppSelectionViewController> weak(this);
    scanQueue().async([weak] {
        QList<AppInfo> apps = InstalledApplications::scan();
        MainQueue::async([weak, apps = std::move(apps)]() mutable {
            if (weak)
                weak->publish(std::move(apps));
        });
    });
}

void AppSelectionViewController::publish(QList<AppInfo> apps)
{
    allApps_ = std::move(apps);
    // Text typed while the scan ran is applied at its next change, as the list was empty until now.
    filteredApps_ = allApps_;
    scanFinished_ = true;
    reloadTable();
}

QPixmap AppSelectionViewController::iconFor(const AppInfo& app)
{
    auto it = icons_.find(app.bundleID);
    if (it == icons_.end())
        it = icons_.insert(app.bundleID, applicationIcon(app.icon, 32));
    return *it;
}

void AppSelectionViewController::reloadTable()
{
    tableView_->clear();
    for (int row = 0; row < filteredApps_.size(); ++row) {
        auto* item = new QListWidgetItem(tableView_);
        item->setSizeHint(QSize(kDialogSize.width(), kRowHeight));
        auto* cell = new AppSelectionCellView;
        tableView_->setItemWidget(item, cell);
        reloadRow(row);
    }
}

void AppSelectionViewController::reloadRow(int row)
{
    auto* cell = static_cast<AppSelectionCellView*>(tableView_->itemWidget(tableView_->item(row)));
    const AppInfo& app = filteredApps_.at(row);
    cell->configure(app.name, iconFor(app), selectedBundleIDs_.contains(app.bundleID));
}

void AppSelectionViewController::applySearchFilter()
{
    const QString text = searchField_->text().toLower();
    if (text.isEmpty()) {
        filteredApps_ = allApps_;
    } else {
        filteredApps_.clear();
        for (const AppInfo& app : allApps_)
            if (app.name.toLower().contains(text))
                filteredApps_.push_back(app);
    }
    reloadTable();
}

void AppSelectionViewController::toggleSelection(int row)
{
    if (row < 0 || row >= filteredApps_.size())
        return;
    const QString& id = filteredApps_.at(row).bundleID;
    if (!selectedBundleIDs_.remove(id))
        selectedBundleIDs_.insert(id);
    reloadRow(row);
}

void AppSelectionViewController::didTapClose()
{
    if (onCancel)
        onCancel();
}

void AppSelectionViewController::didConfirm()
{
    if (onConfirm)
        onConfirm(QStringList(selectedBundleIDs_.begin(), selectedBundleIDs_.end()));
}

void AppSelectionViewController::updateSearchBorder(bool mouseInside)
{
    mouseInSearch_ = mouseInside;
    searchContainer_->setBorderColor(mouseInside || isSearchActive_ ? kHighlight : QColor(Qt::white));
}

void AppSelectionViewController::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        didTapClose();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return answers with the focused button, else confirms.
        if (QApplication::focusWidget() == closeButton_)
            didTapClose();
        else
            didConfirm();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

bool AppSelectionViewController::focusNextPrevChild(bool next)
{
    // Tab stays on the dialog: the page under the dimmed overlay is out of reach while it is open.
    const QList<QWidget*> chain{closeButton_, searchField_, tableView_, confirmButton_};
    const int at = static_cast<int>(chain.indexOf(QApplication::focusWidget()));
    const int count = static_cast<int>(chain.size());
    const int to = at < 0 ? 0 : (at + (next ? 1 : count - 1)) % count;
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void AppSelectionViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (searchField_)
        searchField_->setFocus(Qt::OtherFocusReason);
}

bool AppSelectionViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tableView_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            toggleSelection(tableView_->currentRow());
            return true;
        }
    }
    if (watched == tableView_ && event->type() == QEvent::FocusIn && tableView_->currentRow() < 0 && tableView_->count() > 0)
        tableView_->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    if (watched == searchField_) {
        if (event->type() == QEvent::FocusIn) {
            isSearchActive_ = true;
            searchContainer_->setBorderColor(kHighlight);
        } else if (event->type() == QEvent::FocusOut) {
            isSearchActive_ = false;
            searchContainer_->setBorderColor(Qt::white);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AppSelectionViewController::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(0.7 * 255)));
}

void AppSelectionViewController::resizeEvent(QResizeEvent* event)
{
    if (event)
        QWidget::resizeEvent(event);
    if (dialogView_)
        dialogView_->move((width() - kDialogSize.width()) / 2, (height() - kDialogSize.height()) / 2);
}

} // namespace lc
