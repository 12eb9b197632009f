#pragma once

// The window that casts picked pictures or videos, one at a time: a preview of the current file with
// previous and next arrows, a title "name (i / n)", a toolbar to pick other files and to ask the board
// for a screenshot. It asks the moderator first (CastPermissionRequest); once approved the board gets
// the list and fetches the files from the media server. Both ways out, the board's "closeCastView" or
// "StopCallUp" and the window closing, tell the board "stopMedia" once and forget the served files.
// ImageMediaShareViewController and VideoMediaShareViewController are its two kinds. Main thread.

#include "app/channel/OutgoingMessages.h"
#include "app/core/HomeManger.h"
#include "app/ui/CastPermissionRequest.h"
#include "app/ui/ViewController.h"
#include "platform/foundation/NotificationCenter.h"

#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

class QPushButton;

namespace lc {

class MediaRegistry;

// What the window needs of the application around it; the shell fills it.
struct MediaShareEnvironment {
    std::function<void(bool enabled)> setMainToolbarEnabled;
    std::function<void()> showMainWindow;
    // The file panel for more files of the window's kind; posts "imageDidSelected", "videoDidSelected"
    // or "mediaSelectCancel".
    std::function<void()> openImagePanel;
    std::function<void()> openVideoPanel;
    // The served files: looked up, and forgotten when the cast ends.
    MediaRegistry* registry = nullptr;
    std::function<void()> removeAllMedia;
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

class MediaShareViewController : public ViewController, public CastPermissionHost {
    Q_OBJECT
public:
    static MediaShareEnvironment& environment();

    ~MediaShareViewController() override;

    // Previous and next file: the board is told the new index; no wrap-around.
    void selectPreImageClick();
    void selectNextImageClick();
    void screenshotClick();
    void fileButtonClick();
    // "closeCastView" and "StopCallUp".
    void closeView();

    // CastPermissionHost.
    void sendCastRequest() override;
    void sendCastRequestCancel() override;
    void startCast() override;
    void presentCastSheet(QDialog* sheet) override;
    void closeCastWindow() override;
    void setMainToolbarEnabled(bool enabled) override;

    const CastPermissionRequest& permission() const { return permission_; }
    MediaPreview* imageView() const { return imageView_; }
    QPushButton* preButton() const { return preButton_; }
    QPushButton* nextButton() const { return nextButton_; }
    QPushButton* screenshotButton() const { return screenshotButton_; }
    QPushButton* fileButton() const { return fileButton_; }
    bool isClosed() const { return closed_; }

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
    // The picture sent with the cast request.
    virtual QImage requestPreview() const { return imageView_->image(); }
    // A board message other than the ones every media window handles.
    virtual void handle(const QVariantMap& message);
    // Extra layout and observers of a kind, after the frame is built.
    virtual void buildKind() {}
    // A kind that starts casting without asking the moderator (a video opened from a camera still).
    virtual bool skipsCastRequest() const { return false; }
    void contentFailed();
    Observations& observations() { return observations_; }
    void updateScreenshotButton(bool isPlaying);

    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dismissViewController(QDialog* sheet) override;

private:
    void viewDidLoad();
    void viewDidAppear();
    void installToolbar();
    void layoutFrame();
    void showCurrent();
    void updateArrowButtons();
    void updateTitle();
    void step(int delta);
    void indexUpdate();
    void didSelectFiles();
    void windowWillClose();
    void endCast();

    Kind kind_;
    CastPermissionRequest permission_{*this, false};
    Observations observations_;
    MediaPreview* imageView_;
    QPushButton* preButton_;
    QPushButton* nextButton_;
    QPushButton* screenshotButton_;
    QPushButton* fileButton_;
    QPointer<QWidget> topLevel_;
    bool loaded_ = false;
    bool closed_ = false;
};

} // namespace lc
