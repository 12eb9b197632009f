#pragma once

// What the shared-files page shows: the list of the board's files, the download button under it, and a
// label in place of the list when the board shares nothing. It decides nothing: the button goes to the
// delegate, and the page fills the list.

#include <QWidget>

class QLabel;
class QPushButton;

namespace lc {

class ShareMediaTableView;

class ShareMediaViewDelegate {
public:
    virtual ~ShareMediaViewDelegate() = default;
    virtual void didDownloadClick() = 0;
};

class ShareMediaView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 426;
    static constexpr int kHeight = 596;
    static constexpr int kListHeight = 522;
    static constexpr int kButtonWidth = 250;
    static constexpr int kButtonHeight = 30;
    static constexpr int kButtonBottom = 22;
    static constexpr int kEmptyLabelWidth = 318;
    // Three rows of the list and the button.
    static constexpr int kMinimumHeight = 3 * 68 + kButtonHeight + 2 * kButtonBottom;

    explicit ShareMediaView(QWidget* parent = nullptr);

    void setDelegate(ShareMediaViewDelegate* delegate) { delegate_ = delegate; }
    QPushButton* downloadButton() const { return downloadButton_; }
    ShareMediaTableView* mediaListTableView() const { return mediaListTableView_; }
    QLabel* emptyLabel() const { return emptyLabel_; }

    void didDownloadClick();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ShareMediaViewDelegate* delegate_ = nullptr;
    QPushButton* downloadButton_;
    ShareMediaTableView* mediaListTableView_;
    QLabel* emptyLabel_;
};

} // namespace lc
