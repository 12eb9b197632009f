#include "app/core/MediaPickers.h"

#include "FreshProfile.h"
#include "TestUtil.h"
#include "platform/foundation/NotificationCenter.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace lc;
using lc::test::writeFile;

namespace {

// The media registry as the embedded web server keeps it, in memory.
struct Registry {
    bool running = false;
    int starts = 0;
    int clears = 0;
    QStringList served; // "type:path"
    int next = 0;
};

class Pickers : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = MediaPickers::environment();
        MediaPickers::Environment& environment = MediaPickers::environment();
        environment.isWebServerRunning = [this] { return registry_.running; };
        environment.initWebServer = [this] {
            registry_.running = true;
            ++registry_.starts;
        };
        environment.removeAllMedia = [this] {
            ++registry_.clears;
            registry_.served.clear();
        };
        environment.addMedia = [this](const QString& path, const QString& type) {
            registry_.served << type + ':' + QFileInfo(path).fileName();
            return QStringLiteral("http://10.0.0.5:8080/%1s/%2").arg(type).arg(registry_.next++);
        };
        for (const char* name : {"a.jpg", "b.png", "c.jpeg", "d.mp4", "e.mov", "notes.txt"})
            writeFile(fixtures_, name, "x");
        for (const char* name : {"imageDidSelected", "videoDidSelected", "mediaSelectCancel"}) {
            NotificationCenter::defaultCenter().addObserver(this, name, [this, name](const Notification&) {
                posted_ << QString::fromLatin1(name);
            });
        }
        // A panel that refuses its answer warns in a modal box of its own, from inside the answer.
        QObject::connect(&messageBoxWatch_, &QTimer::timeout, [] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) {
                    ADD_FAILURE() << "the panel raised a message box: " << box->text().toStdString();
                    box->reject();
                }
            }
        });
        messageBoxWatch_.start(10);
    }

    void TearDown() override
    {
        messageBoxWatch_.stop();
        NotificationCenter::defaultCenter().removeObserver(this);
        MediaPickers::environment() = saved_;
    }

    // Answers the next panel once it is on screen: picks `files` (in this order) or cancels. The
    // answer never leaves a window open: a panel that does not take the files, or any message box
    // it raises, fails the test and is closed, so the test cannot wait forever on a modal loop.
    void answerPanel(QStringList files)
    {
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll, files] {
            // The open dialog, whether or not the platform reports it as the active modal window yet.
            QFileDialog* dialog = nullptr;
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* found = qobject_cast<QFileDialog*>(window); found && found->isVisible())
                    dialog = found;
            if (!dialog)
                return;
            poll->stop();
            poll->deleteLater();
            panelTitle_ = dialog->windowTitle();
            filters_ = dialog->nameFilters();
            folder_ = dialog->directory().canonicalPath();
            if (files.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->setDirectory(fixtures_.path());
            // The dialog only takes a file name typed for it while its name field is not being
            // edited, and the field gets the focus whenever the window system activates the
            // dialog, which may or may not have happened yet.
            if (QWidget* focused = QApplication::focusWidget())
                focused->clearFocus();
            QStringList quoted;
            QStringList expected;
            for (const QString& file : files) {
                quoted << '"' + file + '"';
                expected << QDir(fixtures_.path()).filePath(file);
            }
            dialog->selectFile(quoted.join(' '));
            if (dialog->selectedFiles() != expected) {
                ADD_FAILURE() << "the panel did not take the files: "
                              << dialog->selectedFiles().join(", ").toStdString();
                dialog->reject();
                return;
            }
            static_cast<QDialog*>(dialog)->accept();
        });
        poll->start(10);
    }

    test::FreshProfile profile_;
    MediaPickers::Environment saved_;
    Registry registry_;
    QTemporaryDir fixtures_;
    QStringList posted_;
    QString panelTitle_;
    QTimer messageBoxWatch_;
    QStringList filters_;
    QString folder_;
};

} // namespace

TEST_F(Pickers, ConfirmingImagesServesEachInThePanelsOrder)
{
    // The panel opens in the user's pictures.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    ASSERT_TRUE(QDir().mkpath(pictures));
    answerPanel({"c.jpeg", "a.jpg", "b.png"});
    MediaPickers::openImagePanel();

    HomeManger& home = HomeManger::shared();
    EXPECT_EQ(panelTitle_, "Choose an image file");
    EXPECT_EQ(filters_, QStringList{"Images (*.jpg *.jpeg *.png)"});
    EXPECT_EQ(folder_, QDir(pictures).canonicalPath());
    EXPECT_EQ(registry_.starts, 1);
    EXPECT_EQ(registry_.served, (QStringList{"image:c.jpeg", "image:a.jpg", "image:b.png"}));
    EXPECT_EQ(home.imageListArray, (QStringList{"http://10.0.0.5:8080/images/0", "http://10.0.0.5:8080/images/1",
                                                "http://10.0.0.5:8080/images/2"}));
    EXPECT_EQ(home.imageListIndex, 0);
    EXPECT_EQ(home.lastImageListArray, home.imageListArray);
    EXPECT_EQ(home.lastImageListIndex, 0);
    EXPECT_EQ(posted_, QStringList{"imageDidSelected"});
}

TEST_F(Pickers, ConfirmingVideosEmptiesTheRegistryFirst)
{
    answerPanel({"a.jpg"});
    MediaPickers::openImagePanel();
    answerPanel({"d.mp4", "e.mov"});
    MediaPickers::openVideoPanel();

    EXPECT_EQ(panelTitle_, "Choose a video file");
    EXPECT_EQ(filters_, QStringList{"Videos (*.webm *.mp4 *.mov)"});
    // No videos folder: the home folder instead.
    EXPECT_FALSE(QDir(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation)).exists());
    EXPECT_EQ(folder_, QDir::home().canonicalPath());
    EXPECT_EQ(registry_.clears, 2);
    EXPECT_EQ(registry_.served, (QStringList{"video:d.mp4", "video:e.mov"})) << "the image is no longer served";
    EXPECT_EQ(HomeManger::shared().videoListArray.size(), 2);
    EXPECT_EQ(registry_.starts, 1) << "a running server is not started again";
    EXPECT_EQ(posted_, (QStringList{"imageDidSelected", "videoDidSelected"}));
}

TEST_F(Pickers, CancellingKeepsTheListsButTheServerHasStarted)
{
    HomeManger& home = HomeManger::shared();
    home.imageListArray = {"http://10.0.0.5:8080/images/old"};
    home.imageListIndex = 0;
    answerPanel({});
    MediaPickers::openImagePanel();

    EXPECT_EQ(posted_, QStringList{"mediaSelectCancel"});
    EXPECT_EQ(home.imageListArray, QStringList{"http://10.0.0.5:8080/images/old"});
    EXPECT_EQ(registry_.clears, 0);
    EXPECT_EQ(registry_.starts, 1);
}

TEST_F(Pickers, WithoutARegistryNothingHappens)
{
    MediaPickers::environment().addMedia = {};
    test::LogCapture log;
    MediaPickers::openVideoPanel();
    EXPECT_TRUE(posted_.isEmpty());
    EXPECT_TRUE(log.contains("[MediaPickers] no media registry is wired"));
}
