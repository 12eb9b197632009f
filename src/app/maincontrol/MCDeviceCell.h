#pragma once

// One row of the moderator's client list: the group icon, the client's name, the switches the current
// tab offers (touch, annotation, visibility, primary or extended display) and the more button. A switch
// changes the row's copy of the client and hands it to the delegate; the row never talks to the board.

#include "app/core/Device.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace lc {

class MCDeviceCellDelegate {
public:
    virtual ~MCDeviceCellDelegate() = default;
    virtual void refreshClient(const Device& device) = 0;
    virtual void showControllerSheet(const Device& device) = 0;
};

class MCDeviceCell : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 40;
    static constexpr int kLineLeading = 69;
    static constexpr int kGroupEndLineLeading = 36;

    explicit MCDeviceCell(QWidget* parent = nullptr);

    MCDeviceCellDelegate* delegate = nullptr;
    std::optional<Device> device;

    QWidget* mainControlLine() const { return mainControlLine_; }
    QLabel* statusImage() const { return statusImage_; }
    // The asset shown by statusImage, empty when none.
    QString statusImageName() const { return statusImageName_; }
    void setStatusImage(const QString& name);
    QLabel* deviceText() const { return deviceText_; }
    // The client's name, cut with an ellipsis where the row has no room for it.
    void setName(const QString& name);
    QPushButton* touchButton() const { return touchButton_; }
    QPushButton* annotationButton() const { return annotationButton_; }
    QPushButton* visibleButton() const { return visibleButton_; }
    QPushButton* dualScreenDisplayButton() const { return dualScreenDisplayButton_; }
    QWidget* visibleLine() const { return visibleLine_; }
    QPushButton* mainControlButton() const { return mainControlButton_; }
    // The row's controls as they stand left to right, for Tab.
    QList<QWidget*> keyboardOrder() const;

    // The name at full strength or dimmed.
    void setTextAlpha(double alpha);
    double textAlpha() const { return textAlpha_; }
    // The bottom separator: where it starts and how strong it is (a group end is stronger).
    void setGroupEnd(bool groupEnd);
    bool isGroupEnd() const { return lineLeading_ == kGroupEndLineLeading; }
    int lineLeading() const { return lineLeading_; }
    int visibleLineTrailing = -42;
    int deviceTextTrailing = -8;
    void relayout();

    // The actions of the switches and the more button.
    void didTouchClick();
    void didAnnotationClick();
    void didVisibleClick();
    void didDualScreenDisplayClick();
    void didMainControlClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPushButton* makeSwitch(const char* name, const QString& off, const QString& on);
    void report();

    QWidget* mainControlLine_;
    QLabel* statusImage_;
    QString statusImageName_;
    QString name_;
    QLabel* deviceText_;
    QPushButton* touchButton_;
    QPushButton* annotationButton_;
    QPushButton* visibleButton_;
    QPushButton* dualScreenDisplayButton_;
    QWidget* visibleLine_;
    QPushButton* mainControlButton_;
    int lineLeading_ = kLineLeading;
    double lineAlpha_ = 0.1;
    double textAlpha_ = 1.0;
};

} // namespace lc
