#pragma once

// The same-network illustration at the top of the discovery page. Seven quick clicks on it upload the
// logs, after the privacy policy has been accepted.

#include "app/core/AppNotifications.h"

#include <QLabel>

#include <functional>

namespace lc {

class HomeImage : public QLabel {
    Q_OBJECT
public:
    static constexpr const char* kUploadLogFile = notifications::kUploadLogFile;
    static constexpr int kUploadClickCount = 7;

    explicit HomeImage(QWidget* parent = nullptr);

    // What asks for consent first: the privacy-policy window, which the shell wires. Tests put their
    // own; an empty opener leaves only a log line.
    static void setPrivacyPolicyOpener(std::function<void()> opener);

    int clickCount() const { return clickCount_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int clickCount_ = 0;
    quint64 lastPressMs_ = 0;
    bool hasPressed_ = false;
};

} // namespace lc
