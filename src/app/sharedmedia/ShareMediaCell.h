#pragma once

// One row of the board's shared files: a checkbox that chooses the file for the next download, the
// file-type icon with the thumbnail over it (and a badge for videos), the name, the sharing client and
// the size, a status line or a progress bar, and a button that cancels a running download or shows a
// finished one in the file manager. The row decides nothing: the list page configures it and sets its
// two callbacks.

#include "app/core/Media.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace lc {

class AspectFillImageView;

class ShareMediaCell : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kReuseIdentifier = "ShareMediaCell";
    static constexpr int kHeight = 68;

    explicit ShareMediaCell(QWidget* parent = nullptr);

    // Called with the checkbox's new state when the user toggles it; none while a batch runs.
    std::function<void(bool isOn)> onCheckChanged;
    // Called when the user presses the action button; set for a downloading or completed row only.
    std::function<void()> onActionTapped;
    // The record the row shows; none until first configured.
    std::optional<Media> media;

    QPushButton* checkBoxButton() const { return checkBoxButton_; }
    QLabel* bgImage() const { return bgImage_; }
    AspectFillImageView* previewImage() const { return previewImage_; }
    QLabel* videoImage() const { return videoImage_; }
    QLabel* fileNameText() const { return fileNameText_; }
    QLabel* fileDescriptionText() const { return fileDescriptionText_; }
    QLabel* downloadStatusImage() const { return downloadStatusImage_; }
    QLabel* downloadStatusText() const { return downloadStatusText_; }
    QPushButton* actionButton() const { return actionButton_; }
    QProgressBar* progressIndicator() const { return progressIndicator_; }

    // The icon of a file type; `known` is false (and the icon kept) for a type the program does not know.
    void setFileTypeIcon(const QString& imageName, bool isVideo);
    void setTexts(const QString& fileName, const QString& description);

    // The five looks of the status area.
    void showNormalUI();
    void showDownloadingUI();
    void showCompletedUI();
    void showFailedUI();
    void showCancelledUI();
    // The progress bar's value, 0 to 1, applied on the next turn of the main queue.
    void updateProgress(double fraction);

    void didCheckClick();
    void didActionClick();

    // The row the keyboard is on inside the list: drawn with a focus ring while the list has focus.
    void setKeyboardCurrent(bool current);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setStatus(const char* imageName, const char* textKey, const QColor& color);
    void elideTexts();

    QPushButton* checkBoxButton_;
    QLabel* bgImage_;
    AspectFillImageView* previewImage_;
    QLabel* videoImage_;
    QLabel* fileNameText_;
    QLabel* fileDescriptionText_;
    QLabel* downloadStatusImage_;
    QLabel* downloadStatusText_;
    QProgressBar* progressIndicator_;
    QPushButton* actionButton_;
    QString fileName_;
    QString description_;
    bool keyboardCurrent_ = false;
};

} // namespace lc
