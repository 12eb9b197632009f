#pragma once

// A window of its own for the BYOM player: opened from the settings menu while a board is connected, it
// starts the virtual camera client and the player when shown, and stops the player (the board is told
// to stop sending) and releases it when closed. Escape closes it, and so does the loss of the session.
// One at a time.

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"

#include <QPointer>
#include <QWidget>

namespace lc {

class BYOMPlayer;

class BYOMPlayerWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kDefaultSize{640, 400};
    static constexpr QSize kMinimumSize{320, 200};
    static constexpr Duration kFirstPictureWatch{250};

    // Shows the open window, or opens a new one.
    static BYOMPlayerWindow* showShared();
    static BYOMPlayerWindow* shared() { return shared_; }

    explicit BYOMPlayerWindow(QWidget* parent = nullptr);
    ~BYOMPlayerWindow() override;

    BYOMPlayer* player() const { return player_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    static inline QPointer<BYOMPlayerWindow> shared_;
    BYOMPlayer* player_;
    bool started_ = false;
    // What the window waits for, over the black, until the first picture comes.
    QWidget* waiting_ = nullptr;
    Timer firstPictureWatch_;
    Observations observations_;
};

} // namespace lc
