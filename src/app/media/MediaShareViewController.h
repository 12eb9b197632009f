#pragma once

// The window that casts picked pictures or videos, one at a time: a preview of the current file with
// previous and next arrows, a title "name (i / n)", a toolbar to pick other files and to ask the board
// for a screenshot. Its life is a cast window's (CastWindowController): it asks the moderator first, and
// once approved the board gets the list and fetches the files from the media server; every way out
// tells the board "stopMedia" once and forgets the served files. ImageMediaShareViewController and
// VideoMediaShareViewController are its two kinds. Main thread.

#include "app/castkit/CastWindowController.h"
#include "app/channel/OutgoingMessages.h"
#include "app/core/HomeManger.h"

#include <QImage>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

class QPushButton;

namespace lc {

class MediaRegistry;

// What the window needs of the application around it beyond what every cast window needs; the shell
// fills it.
struct MediaShareEnvironment {
    // The file panel for more files of the window's kind; posts "imageDidSelected", "videoDidSelected"
    // or "mediaSelectCancel".
    std::function<void()> openImagePanel;
    std::function<void()> openVideoPanel;
    // The served files: looked up, and forgotten when the cast ends.
    MediaRegistry* registry = nullptr;
    std::function<void()> removeAllMedia;
    // Serves again the files of a list that an earlier cast's end withdrew (a reconnection restores the
    // last list of the session it lost).
    std::function<void(const QStringList& servedNames)> restoreMedia;
    std::function<void()> ensureServerRunning;
};

// Shows a picture scaled to fit, centred, on the window's background.
class MediaPreview : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    void setImage(const QImage& image);
    const QImage& image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
};

class MediaShareViewController : public CastWindowController {
    Q_OBJECT
public:
    static MediaShareEnvironment& environment();

    ~MediaShareViewController() override;

    // Previous and next file: the board is told the new index; no wrap-around.
    void selectPreImageClick();
    void selectNextImageClick();
    void screenshotClick();
    void fileButtonClick();

    // CastPermissionHost.
    void sendCastRequest() override;
    void startCast() override;

    MediaPreview* imageView() const { return imageView_; }
    QPushButton* preButton() const { return preButton_; }
    QPushButton* nextButton() const { return nextButton_; }
    QPushButton* screenshotButton() const { return screenshotButton_; }
    QPushButton* fileButton() const { return fileButton_; }

protected:
    struct Kind {
        PlayMediaType playType;
        CastCategory category;
        const char* selectedNotification; // "imageDidSelected" or "videoDidSelected"
        const char* fileButtonImage;
        QStringList HomeManger::*list;
        qint64 HomeManger::*index;
        qint64 HomeManger::*lastIndex;
        bool resetsVideoTime;
    };
    MediaShareViewController(const Kind& kind, QWidget* parent);

    // The current entry's local file, when its served name is still registered.
    std::optional<QString> currentPath() const;
    QStringList& list() const;
    qint64& index() const;
    // What the preview shows for a local file.
    virtual QImage previewOf(const QString& path) = 0;
    // Shows the entry of `path` as the current one: its preview, and what a kind adds.
    virtual void showEntry(const QString& path);
    // The picture sent with the cast request.
    virtual QImage requestPreview() const { return imageView_->image(); }
    // A board message other than the ones every media window handles.
    void handle(const QVariantMap& message) override;
    // Extra layout and observers of a kind, after the frame is built.
    virtual void buildKind() {}
    // A kind that starts casting without asking the moderator (a video opened from a camera still).
    virtual bool skipsCastRequest() const { return false; }
    void contentFailed();
    void updateScreenshotButton(bool isPlaying);

    void viewDidLoad() override;
    void viewDidAppear() override;
    void endCast() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void installToolbar();
    void layoutFrame();
    void showCurrent();
    void updateArrowButtons();
    void updateTitle();
    void step(int delta);
    void indexUpdate();
    void didSelectFiles();

    Kind kind_;
    MediaPreview* imageView_;
    QPushButton* preButton_;
    QPushButton* nextButton_;
    QPushButton* screenshotButton_;
    QPushButton* fileButton_;
};

} // namespace lc
