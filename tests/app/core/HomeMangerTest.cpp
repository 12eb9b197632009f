#include "app/core/HomeManger.h"

#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace lc;

namespace {

class HomeMangerTest : public testing::Test {
protected:
    void SetUp() override
    {
        UserDefaults::resetShared(true);
        HomeManger::resetShared();
        NotificationCenter::defaultCenter().removeAllObservers();
        NotificationCenter::defaultCenter().addObserver(this, QString(), [this](const Notification& n) {
            posted.push_back(n.name);
            EXPECT_TRUE(n.userInfo.isEmpty());
            EXPECT_EQ(n.object, nullptr);
        });
    }
    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeAllObservers();
        HomeManger::resetShared();
        UserDefaults::resetShared();
    }

    std::vector<QString> posted;
};

} // namespace

TEST_F(HomeMangerTest, AFreshStoreHoldsTheInitialValues)
{
    HomeManger& store = HomeManger::shared();
    EXPECT_FALSE(store.isHost);
    EXPECT_EQ(store.compatCode, 1);
    EXPECT_TRUE(store.hostName.isEmpty());
    EXPECT_TRUE(store.hostIP.isEmpty());
    EXPECT_TRUE(store.hostUID.isEmpty());
    EXPECT_TRUE(store.lastIP.isEmpty());
    EXPECT_TRUE(store.clientIP.isEmpty());
    EXPECT_EQ(store.clientDisplay, 0);
    EXPECT_TRUE(store.isLandscape);

    EXPECT_EQ(store.mode, HostMode::split);
    EXPECT_EQ(store.splitMode, HostSplitMode::smart);
    EXPECT_EQ(store.splitCount, HostSplitCount::splitCount_4);
    EXPECT_EQ(rawValue(store.splitCount), 4);
    EXPECT_EQ(store.supportMode, HostSupportMode::floating);
    EXPECT_FALSE(store.mirrorConfirm);
    EXPECT_FALSE(store.connectionWindow);
    EXPECT_TRUE(store.orvi);
    EXPECT_FALSE(store.isRestrictedUser);
    EXPECT_TRUE(store.isMirrorConfirmEnable);
    EXPECT_TRUE(store.isConnectionWindowEnable);
    EXPECT_TRUE(store.isSynchronizationEnable);
    EXPECT_TRUE(store.isForeground);
    EXPECT_FALSE(store.isAnnotationEnable);
    EXPECT_FALSE(store.isTouchEnable);
    EXPECT_TRUE(store.isVisible);
    EXPECT_FALSE(store.isDoNotDisturbEnable);
    EXPECT_TRUE(store.isSynchronizeStatusEnable);
    EXPECT_TRUE(store.isSynchronizePermissionEnable);
    EXPECT_TRUE(store.deviceListArray.isEmpty());

    const Device& request = store.requestDevice;
    EXPECT_FALSE(request.name || request.ip || request.uid || request.previewURL || request.category);
    EXPECT_EQ(request.status, MainControlStatus::connected);
    EXPECT_FALSE(request.annotation);
    EXPECT_FALSE(request.touch);
    EXPECT_TRUE(request.visible);
    EXPECT_EQ(request.isRemoteUser, std::optional(false));
    EXPECT_FALSE(request.display);

    EXPECT_TRUE(store.discoveryListArray.isEmpty());
    EXPECT_TRUE(store.imageListArray.isEmpty());
    EXPECT_TRUE(store.videoListArray.isEmpty());
    EXPECT_TRUE(store.lastImageListArray.isEmpty());
    EXPECT_TRUE(store.lastVideoListArray.isEmpty());
    EXPECT_EQ(store.imageListIndex, 0);
    EXPECT_EQ(store.videoListIndex, 0);
    EXPECT_EQ(store.lastImageListIndex, 0);
    EXPECT_EQ(store.lastVideoListIndex, 0);
    EXPECT_EQ(store.videoTimeMs, 0.0);

    EXPECT_TRUE(store.mediaListArray.isEmpty());
    EXPECT_FALSE(store.isDownloading);
    EXPECT_FALSE(store.hasDownloadFailedDuringDisconnect);
    EXPECT_TRUE(store.selectedIDs.isEmpty());
    EXPECT_TRUE(store.indexByID.isEmpty());
    EXPECT_TRUE(store.downloadStates.isEmpty());
    EXPECT_TRUE(store.progressByID.isEmpty());

    EXPECT_EQ(store.activeFeature, FeatureCategory::none);
    EXPECT_EQ(store.lastFeature, FeatureCategory::none);
    EXPECT_TRUE(store.cameraListArray.isEmpty());
    EXPECT_TRUE(store.selectedCameraName.isEmpty());
    EXPECT_FALSE(store.lastBYOMCameraEnable);
    EXPECT_FALSE(store.lastBYOMMicEnable);
    EXPECT_FALSE(store.isSavingScreenshot);

    EXPECT_TRUE(store.mirrorContents.isEmpty());
    EXPECT_EQ(store.mirrorContentType, MirrorContentType::screen);
    EXPECT_FALSE(store.currentMirrorContent);
    EXPECT_FALSE(store.selectedMirrorContent);
    EXPECT_EQ(store.mirrorSelectedContentType, MirrorContentType::screen);
    EXPECT_FALSE(store.selectedContentSize);
    EXPECT_FALSE(store.isMirrorSheetFirstOn);
    EXPECT_EQ(store.lastMirrorContentType, MirrorContentType::screen);
    EXPECT_FALSE(store.lastMirrorContent);

    EXPECT_TRUE(store.networkTestIP.isEmpty());
    EXPECT_TRUE(store.networkTestDevice.isEmpty());

    EXPECT_TRUE(store.newWWVersionUrl.isEmpty());
    EXPECT_TRUE(store.newCNVersionUrl.isEmpty());
    EXPECT_EQ(store.newWWVersionRetryTime, 0);
    EXPECT_EQ(store.newCNVersionRetryTime, 0);
    EXPECT_TRUE(store.newVersionName.isEmpty());
    EXPECT_EQ(store.newVersion, 0);
    EXPECT_TRUE(store.OTARequest.isNull());

    EXPECT_STREQ(HomeManger::EULADocumentVersion, "v.20250902");
    EXPECT_STREQ(HomeManger::TermsOfServiceDocumentVersion, "v.20250902");
    EXPECT_STREQ(HomeManger::PrivacyPolicyDocumentVersion, "v.20250902");
    EXPECT_STREQ(HomeManger::HomeTutorialVersion, "v.20260506");

    EXPECT_FALSE(store.needWaitClose);
    EXPECT_FALSE(store.needWaitReady);
    EXPECT_FALSE(store.timeoutTimer);
    EXPECT_EQ(store.noSleepAssertionID, 0u);
    EXPECT_FALSE(store.isBlockingSleep);

    // Making the store posts nothing: the initial flags are not "assigned".
    EXPECT_TRUE(posted.empty());
}

TEST_F(HomeMangerTest, SharedIsOneInstanceAndResetStartsAfresh)
{
    std::vector<HomeManger*> seen(8);
    std::vector<std::thread> threads;
    for (auto& slot : seen)
        threads.emplace_back([&slot] { slot = &HomeManger::shared(); });
    for (auto& thread : threads)
        thread.join();
    for (HomeManger* store : seen)
        EXPECT_EQ(store, &HomeManger::shared());

    HomeManger::shared().hostName = "Board";
    HomeManger::resetShared();
    EXPECT_TRUE(HomeManger::shared().hostName.isEmpty());
}

TEST_F(HomeMangerTest, WaitFlagAssignmentsPostTheirButtonNotification)
{
    const QString dnd = HomeManger::kUpdateDoNotDisturbNotification;
    const QString disable = HomeManger::kDisableCategoryButtonNotification;
    const QString enable = HomeManger::kEnableCategoryButtonNotification;
    struct Case {
        bool doNotDisturb, isHost, waitClose, waitReady;
        bool assignClose; // which flag is assigned (to the value it already holds: still one post)
        QString expected;
    };
    std::vector<Case> cases;
    for (bool doNotDisturb : {false, true}) {
        for (bool isHost : {false, true}) {
            for (bool waitClose : {false, true}) {
                for (bool waitReady : {false, true}) {
                    for (bool assignClose : {false, true}) {
                        QString expected = enable;
                        if (doNotDisturb && !isHost)
                            expected = dnd;
                        else if (waitClose || waitReady)
                            expected = disable;
                        cases.push_back({doNotDisturb, isHost, waitClose, waitReady, assignClose, expected});
                    }
                }
            }
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dnd=" << c.doNotDisturb << " host=" << c.isHost << " close="
                                        << c.waitClose << " ready=" << c.waitReady << " assignClose="
                                        << c.assignClose);
        HomeManger::resetShared();
        HomeManger& store = HomeManger::shared();
        store.isDoNotDisturbEnable = c.doNotDisturb;
        store.isHost = c.isHost;
        store.needWaitClose = c.waitClose;
        store.needWaitReady = c.waitReady;
        posted.clear();
        if (c.assignClose)
            store.needWaitClose = c.waitClose;
        else
            store.needWaitReady = c.waitReady;
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted.front(), c.expected);
    }
}

TEST_F(HomeMangerTest, ClearingBothFlagsDisablesThenEnables)
{
    HomeManger& store = HomeManger::shared();
    store.needWaitClose = true;
    store.needWaitReady = true;
    posted.clear();
    store.needWaitClose = false;
    store.needWaitReady = false;
    EXPECT_EQ(posted, (std::vector<QString>{"disableCategoryButton", "enableCategoryButton"}));
    EXPECT_FALSE(store.needWaitClose);
    EXPECT_FALSE(store.needWaitReady);
}

TEST_F(HomeMangerTest, MirrorContentTypeAndContent)
{
    EXPECT_EQ(mirrorContentTypeFromRaw("window"), MirrorContentType::window);
    EXPECT_EQ(mirrorContentTypeFromRaw("screen"), MirrorContentType::screen);
    for (const char* bad : {"Screen", "", "display", " screen"})
        EXPECT_FALSE(mirrorContentTypeFromRaw(bad)) << bad;
    EXPECT_EQ(rawValue(MirrorContentType::window), "window");

    QImage thumbnail(4, 3, QImage::Format_RGB32);
    HomeManger& store = HomeManger::shared();
    store.currentMirrorContent = MirrorContent("Display 1", 7, thumbnail);
    EXPECT_EQ(store.currentMirrorContent->name(), "Display 1");
    EXPECT_EQ(store.currentMirrorContent->id(), 7u);
    EXPECT_EQ(store.currentMirrorContent->image().size(), QSize(4, 3));
    EXPECT_FALSE(store.currentMirrorContent->appicon());
    store.mirrorContents.append(MirrorContent("Editor - Notes", 42, thumbnail, QImage(2, 2, QImage::Format_RGB32)));
    EXPECT_TRUE(store.mirrorContents.front().appicon());
}
