#include "app/core/MediaPickers.h"

#include "FreshProfile.h"
#include "TestUtil.h"
#include "platform/foundation/NotificationCenter.h"

#include <QApplication>
#include <QFileDialog>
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
    }

    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObserver(this);
        MediaPickers::environment() = saved_;
    }

    // Answers the next panel once it is on screen: picks `files` (in this order) or cancels.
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
            if (files.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->setDirectory(fixtures_.path());
            QStringList quoted;
            for (const QString& file : files)
                quoted << '"' + file + '"';
            dialog->selectFile(quoted.join(' '));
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
    QStringList filters_;
};

} // namespace

TEST_F(Pickers, ConfirmingImagesServesEachInThePanelsOrder)
{
    answerPanel({"c.jpeg", "a.jpg", "b.png"});
    MediaPickers::openImagePanel();

    HomeManger& home = HomeManger::shared();
    EXPECT_EQ(panelTitle_, "Choose a image file");
    EXPECT_EQ(filters_, QStringList{"*.jpg *.jpeg *.png"});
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
    EXPECT_EQ(filters_, QStringList{"*.webm *.mp4 *.mov"});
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
