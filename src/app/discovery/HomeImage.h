#pragma once

// The same-network illustration at the top of the discovery page. Seven quick clicks on it upload the
// logs, after the privacy policy has been accepted.

#include "consent/TermsType.h"

#include <QLabel>

#include <functional>

namespace lc {

class HomeImage : public QLabel {
    Q_OBJECT
public:
    static constexpr const char* kUploadLogFile = terms::kUploadLogFileNotification;
    static constexpr int kUploadClickCount = 7;

    explicit HomeImage(QWidget* parent = nullptr);

    // What asks for consent first; by default the privacy-policy window, made anew or brought back.
    // Tests put their own; an empty opener restores the default.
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
