// The pairing-code field of the discovery page: what typing does to it, the confirm button's look, the
// drop-down of recent codes, and Return or the button connecting with the code.

#include "app/discovery/DiscoveryViewController.h"

#include "app/core/HomeManger.h"
#include "app/core/Localization.h"
#include "app/core/StringHelpers.h"
#include "app/discovery/ConnectHistoryTableCell.h"
#include "platform/foundation/MainQueue.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTableWidget>
#include <QToolTip>

namespace lc {

bool DiscoveryViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == discoveryView_->pairingCodeText() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return confirms the code; the key never reaches the field.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            connectWithPairingCode();
            return true;
        }
    }
    QTableWidget* list = discoveryView_->deviceListTableView();
    if (watched == list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && list->currentRow() >= 0) {
            shouldSelectRow(list->property("tag").toInt(), list->currentRow());
            return true;
        }
    }
    return ViewController::eventFilter(watched, event);
}

void DiscoveryViewController::pairingCodeDidChange()
{
    TextField* field = discoveryView_->pairingCodeText();
    QString text = field->text().toUpper();
    if (text.size() > kPairCodeLength)
        text.truncate(kPairCodeLength);
    if (text != field->text())
        field->setText(text);
    MainQueue::async(this, [this] { updateConnectButton(); });
}

void DiscoveryViewController::updateConnectButton()
{
    const QString text = discoveryView_->pairingCodeText()->text();
    discoveryView_->setConnectButtonReady(text.size() == kPairCodeLength && isValidPairCode(text));
}

void DiscoveryViewController::textFieldDidGainFocus(TextField* field)
{
    if (field != discoveryView_->pairingCodeText())
        return;
    MainQueue::async(this, [this] { showConnectHistory(); });
}

void DiscoveryViewController::textFieldDidLoseFocus(TextField* field)
{
    if (field != discoveryView_->pairingCodeText())
        return;
    MainQueue::async(this, [this] { pairingCodeDidEndEditing(); });
}

void DiscoveryViewController::pairingCodeDidEndEditing()
{
    hideConnectHistory();
    updateConnectButton();
}

void DiscoveryViewController::showConnectHistory()
{
    const qsizetype count = HomeManger::shared().connectHistoryArray().size();
    if (count == 0)
        return;
    reloadConnectHistory();
    discoveryView_->setConnectHistoryTableViewH(static_cast<int>(count) * DiscoveryView::kHistoryRowHeight);
    discoveryView_->connectHistoryTableView()->show();
    discoveryView_->connectHistoryTableView()->raise();
}

void DiscoveryViewController::hideConnectHistory()
{
    discoveryView_->connectHistoryTableView()->hide();
}

void DiscoveryViewController::mousePressEvent(QMouseEvent* event)
{
    const QPoint inView = discoveryView_->mapFrom(this, event->position().toPoint());
    if (!discoveryView_->pairingCodeText()->geometry().contains(inView))
        MainQueue::async(this, [this] { hideConnectHistory(); });
    ViewController::mousePressEvent(event);
}

void DiscoveryViewController::reloadConnectHistory()
{
    QTableWidget* table = discoveryView_->connectHistoryTableView();
    const QStringList history = HomeManger::shared().connectHistoryArray();
    table->setRowCount(static_cast<int>(history.size()));
    for (int row = 0; row < history.size(); ++row) {
        auto* cell = new ConnectHistoryTableCell;
        cell->deviceName()->setText(history.at(row));
        table->setCellWidget(row, 0, cell);
        table->setRowHeight(row, DiscoveryView::kHistoryRowHeight);
    }
}

void DiscoveryViewController::connectWithPairingCode()
{
    TextField* field = discoveryView_->pairingCodeText();
    const QString text = field->text();
    if (text.size() != kPairCodeLength || !isValidPairCode(text)) {
        // Nothing to connect to: say what the field wants, where the user looks.
        field->setFocus(Qt::OtherFocusReason);
        QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())),
                           Localization::localized(QStringLiteral("PairinfCodeSubTitle")), field);
        return;
    }
    HomeManger& home = HomeManger::shared();
    home.hostIP = HomeManger::ipAddress(text);
    if (home.hostIP.isEmpty())
        return;
    MainQueue::async(this, [this] { connectToHostIP(); });
}


} // namespace lc
