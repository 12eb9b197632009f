#pragma once

// The main window's content when the user opens main control and this computer is not the moderator:
// an illustration, a line of explanation and a button that asks the moderator for main control. The
// wait sheet names the moderator once the board reports who decides; an approval turns the window into
// the moderator window, a denial or a refusal ends in an alert.

#include "app/ui/ViewController.h"
#include "app/ui/WaitPermissionSheet.h"

#include <QPointer>
#include <QToolBar>
#include <QWidget>

class QLabel;
class QPushButton;

namespace lc {



class MainControlPermissionViewDelegate {
public:
    virtual ~MainControlPermissionViewDelegate() = default;
    virtual void didAskPermission() = 0;
};

class MainControlPermissionView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 520;
    explicit MainControlPermissionView(QWidget* parent = nullptr);

    MainControlPermissionViewDelegate* delegate = nullptr;
    QLabel* descriptionText() const { return descriptionText_; }
    QLabel* titleImage() const { return titleImage_; }
    QPushButton* mainControlButton() const { return mainControlButton_; }
    // While the request is on its way and the board has not answered, the button says so (and asks nothing
    // more when pressed again).
    void setRequestPending(bool pending);
    bool isRequestPending() const;

private:
    QLabel* descriptionText_;
    QLabel* titleImage_;
    QPushButton* mainControlButton_;
};

class MainControlPermissionViewController : public ViewController, public MainControlPermissionViewDelegate {
    Q_OBJECT
public:
    explicit MainControlPermissionViewController(QWidget* parent = nullptr);
    ~MainControlPermissionViewController() override;

    MainControlPermissionView* permissionView() const { return permissionView_; }
    WaitPermissionSheet* waitPermissionSheet() const { return waitPermissionSheet_; }
    QPushButton* mainControlBackButton() const { return mainControlBackButton_; }

    // The wait sheet's text for the moderator `name`: the name is shown as it stands, placeholders included.
    static QString waitText(const QString& name);

    void didAskPermission() override;
    void didBackClick();
    void dismissViewController(QDialog* sheet) override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void observe(const char* name, std::function<void()> handler);
    void stopObserving(std::initializer_list<const char*> names);
    // The board answered the request: the button is ready again.
    void requestAnswered();
    void showWaitSheet(const QString& name);
    void showAlert(const char* key, int request);

    MainControlPermissionView* permissionView_;
    QPointer<WaitPermissionSheet> waitPermissionSheet_;
    QPushButton* mainControlBackButton_;
    QPointer<QToolBar> toolbar_;
    bool appeared_ = false;
};

} // namespace lc
