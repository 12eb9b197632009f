#pragma once

// A consent page: one document in a scrolling view, an agreement check box that can be ticked once the
// reader has reached the end, and the buttons that store the answer.

#include "app/consent/TermsType.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTextBrowser;

namespace lc {

class TermsViewController : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSize{696, 566};
    // How close to the end of the document counts as the end.
    static constexpr int kBottomTolerance = 2;

    // What the pages ask of the rest of the application; set once at start-up (tests set their own).
    struct Environment {
        // The EULA was declined: the application ends, storing nothing.
        std::function<void()> quitApplication;
        // The EULA was agreed: the connectivity probe and, for an administrator, the automatic update check.
        std::function<void()> startUpdateCheck;
        // The page that follows the last document.
        std::function<QWidget*()> makeDiscoveryPage;
    };
    static Environment& environment();

    // The privacy policy asked for before the first log upload: a window of its own, made anew or
    // brought back when one is still open.
    static void showPrivacyPolicyForLogUpload();

    enum class ButtonLook { dimmed, active, currentAnswer };

    explicit TermsViewController(TermsType type, QWidget* parent = nullptr);
    ~TermsViewController() override;

    TermsType termsType() const { return termsType_; }
    QTextBrowser* termsTextView() const { return termsTextView_; }
    QCheckBox* agreeCheckbox() const { return agreeCheckbox_; }
    QLabel* checkBoxDescriptionText() const { return checkBoxDescriptionText_; }
    QPushButton* confirmButton() const { return confirmButton_; }
    QPushButton* agreeButton() const { return agreeButton_; }
    QPushButton* disagreeButton() const { return disagreeButton_; }
    static ButtonLook lookOf(const QPushButton* button);

    void checkboxToggled();
    void didConfirmClick();
    void didAgreeClick();
    void didDisagreeClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupUI();
    void checkScrolledToBottom();
    void showNextPage(QWidget* next);
    void closeWindow();
    static void setLook(QPushButton* button, ButtonLook look);

    TermsType termsType_;
    QTextBrowser* termsTextView_ = nullptr;
    QCheckBox* agreeCheckbox_ = nullptr;
    QLabel* checkBoxDescriptionText_ = nullptr;
    QPushButton* confirmButton_ = nullptr;
    QPushButton* agreeButton_ = nullptr;
    QPushButton* disagreeButton_ = nullptr;
};

} // namespace lc
