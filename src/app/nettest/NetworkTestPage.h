#pragma once

// What every page of the network test does with the main window: its title, a toolbar with the back
// button, the page's background and size; and the appear and disappear steps that start and end its
// work. Each page of the wizard is made anew and replaces the one before it.

#include "app/ui/ViewController.h"
#include "app/ui/WindowContent.h"

#include <QPointer>
#include <QSize>
#include <QToolBar>

#include <functional>

class QPushButton;

namespace lc {

class NetworkTestPage : public ViewController {
    Q_OBJECT
public:
    static constexpr QSize kWindowSize = kMainWindowContentSize;
    // The least height of a page's view; below it the page scrolls.
    static constexpr int kViewHeight = 600;
    static constexpr const char* kBackButtonName = "NetworkTestBackButton";

    // Makes the discovery page, where the board selection page's back button leads (wired by the shell).
    static std::function<QWidget*()>& makeDiscoveryPage();

    explicit NetworkTestPage(const QString& titleKey, QWidget* parent = nullptr);
    ~NetworkTestPage() override;

    QPushButton* networkTestBackButton() const { return networkTestBackButton_; }
    bool hasAppeared() const { return appeared_; }

    // The toolbar's back button.
    virtual void didBackClick() = 0;

protected:
    virtual void viewDidAppear() {}
    virtual void viewDidDisappear() {}
    // Ends the board's test mode: the "stop" datagram to its test port.
    static void sendStopDatagram();
    // A one-button alert sheet on this page with the localized text of `descriptionKey`.
    void showNetworkTestAlert(const char* descriptionKey);

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void dressWindow();

    QString titleKey_;
    QPushButton* networkTestBackButton_;
    // Made when the page first dresses the window, and taken down with the page.
    QPointer<QToolBar> toolbar_;
    bool appeared_ = false;
};

} // namespace lc
