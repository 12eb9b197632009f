#pragma once

// The sheet of one client of the moderator's list: hand main control to the client (or give it up when
// the client is this computer), with a dimmed notice for clients that cannot take it, and disconnect
// the client. It sends the disconnect itself; a chosen hand-over is reported as confirm.

#include "app/core/Device.h"
#include "app/ui/AlertSheet.h"

#include <QDialog>

#include <optional>

class QLabel;
class QPushButton;

namespace lc {

class MainControllerSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 29;

    explicit MainControllerSheet(QWidget* parent = nullptr);

    std::optional<Device> device;
    ConfirmType confirmType() const { return confirmType_; }

    // The control row's title key and opacity for `device` (the first rule that matches).
    struct ControlRow {
        QString titleKey;
        double opacity = 1.0;
        bool selectable = true;
    };
    static ControlRow controlRow(const std::optional<Device>& device);

    QWidget* row(int index) const;
    // Choosing a row: the control row (0) or the disconnect row (1). Always true.
    bool shouldSelectRow(int index);
    void didCancelClick();
    QPushButton* cancelButton() const { return cancelButton_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildRows();

    QWidget* list_;
    QList<QWidget*> rows_;
    QPushButton* cancelButton_;
    ConfirmType confirmType_ = ConfirmType::dismiss;
    bool built_ = false;
};

} // namespace lc
