#pragma once

// The application's one state object: what the windows of every subsystem share about the running
// session, plus the persistent settings. A plain bag of fields read and written directly; only the
// two wait flags do work when assigned. Main thread only (shared() itself is safe from any thread):
// background users such as the camera watcher or the ping step must hop to the main queue first.

#include "app/core/HostLayout.h"
#include "app/core/MirrorContent.h"
#include "app/core/PairCode.h"
#include "app/core/ReplyParsers.h"
#include "app/core/FeatureCategory.h"
#include "app/core/Service.h"
#include "app/core/Device.h"
#include "app/core/DownloadState.h"
#include "app/core/Media.h"
#include "app/core/UpdateDecision.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"

#include <QCollator>
#include <QHash>
#include <QList>
#include <QNetworkReply>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace lc {

// A Boolean that calls back after every assignment, also of an unchanged value.
class ObservedFlag {
public:
    explicit ObservedFlag(std::function<void()> didSet) : didSet_(std::move(didSet)) {}
    ObservedFlag(const ObservedFlag&) = delete;
    ObservedFlag& operator=(const ObservedFlag&) = delete;

    ObservedFlag& operator=(bool value)
    {
        value_ = value;
        didSet_();
        return *this;
    }
    operator bool() const { return value_; }

private:
    bool value_ = false;
    std::function<void()> didSet_;
};

class HomeManger {
public:
    // Posted by updateFeatureButtons(), without object or user info.
    static constexpr const char* kUpdateDoNotDisturbNotification = "updateDoNotDisturb";
    static constexpr const char* kDisableCategoryButtonNotification = "disableCategoryButton";
    static constexpr const char* kEnableCategoryButtonNotification = "enableCategoryButton";

    // Versions of this build's documents and home tutorial; compared with what the user accepted or saw.
    static constexpr const char* EULADocumentVersion = "v.20250902";
    static constexpr const char* TermsOfServiceDocumentVersion = "v.20250902";
    static constexpr const char* PrivacyPolicyDocumentVersion = "v.20250902";
    static constexpr const char* HomeTutorialVersion = "v.20260506";

    static constexpr int kConnectHistoryLimit = 5;
    static constexpr int kFavoriteLimit = 20;

    static HomeManger& shared();
    // Tests: drop the instance; the next shared() makes a fresh one with every initial value.
    static void resetShared();

    // Pair code and reply parsing; pure, any thread.
    static QString pairCode(const QString& fromIP) { return pairCodeFromIP(fromIP); }
    static QString ipAddress(const QString& fromPairCode) { return ipAddressFromPairCode(fromPairCode); }
    static DiscoveryDeviceName getDiscoveryDeviceName(const QString& text) { return lc::getDiscoveryDeviceName(text); }
    static std::optional<HostInfo> parseHostInfo(const QString& text) { return lc::parseHostInfo(text); }
    static QString getNetworkTestResult(const QString& text) { return lc::getNetworkTestResult(text); }
    static NetworkTestPort getNetworkTestPort(const QString& text) { return lc::getNetworkTestPort(text); }

    HomeManger(const HomeManger&) = delete;
    HomeManger& operator=(const HomeManger&) = delete;
    ~HomeManger();

    // Role and identity of the session.
    bool isHost = false;
    qint64 compatCode = 1;
    QString hostName;
    QString hostIP;
    QString hostUID;
    QString lastIP;
    QString clientIP;
    qint64 clientDisplay = 0;
    bool isLandscape = true;

    // The board's layout and settings, and this client's permissions.
    HostMode mode = HostMode::split;
    HostSplitMode splitMode = HostSplitMode::smart;
    HostSplitCount splitCount = HostSplitCount::splitCount_4;
    HostSupportMode supportMode = HostSupportMode::floating;
    bool mirrorConfirm = false;
    bool connectionWindow = false;
    bool orvi = true;
    bool isRestrictedUser = false;
    bool isMirrorConfirmEnable = true;
    bool isConnectionWindowEnable = true;
    bool isSynchronizationEnable = true;
    bool isForeground = true;
    bool isAnnotationEnable = false;
    bool isTouchEnable = false;
    bool isVisible = true;
    bool isDoNotDisturbEnable = false;
    bool isSynchronizeStatusEnable = true;
    bool isSynchronizePermissionEnable = true;
    QList<Device> deviceListArray;
    Device requestDevice;

    // Boards found on the network.
    QList<Service> discoveryListArray;

    // Local media cast to the board (served URL texts).
    QStringList imageListArray;
    qint64 imageListIndex = 0;
    QStringList videoListArray;
    qint64 videoListIndex = 0;
    double videoTimeMs = 0;
    QStringList lastImageListArray;
    qint64 lastImageListIndex = 0;
    QStringList lastVideoListArray;
    qint64 lastVideoListIndex = 0;

    // Files shared by the board and their downloads, keyed by Media::identityKey().
    QList<Media> mediaListArray;
    bool isDownloading = false;
    bool hasDownloadFailedDuringDisconnect = false;
    QSet<QString> selectedIDs;
    QHash<QString, qint64> indexByID;
    QHash<QString, DownloadState> downloadStates;
    QHash<QString, double> progressByID;

    // Feature and devices.
    FeatureCategory activeFeature = FeatureCategory::none;
    FeatureCategory lastFeature = FeatureCategory::none;
    QStringList cameraListArray;
    QString selectedCameraName;
    bool lastBYOMCameraEnable = false;
    bool lastBYOMMicEnable = false;
    bool isSavingScreenshot = false;

    // What a screen cast shows.
    QList<MirrorContent> mirrorContents;
    MirrorContentType mirrorContentType = MirrorContentType::screen;
    std::optional<MirrorContent> currentMirrorContent;
    std::optional<MirrorContent> selectedMirrorContent;
    MirrorContentType mirrorSelectedContentType = MirrorContentType::screen;
    std::optional<QSizeF> selectedContentSize;
    bool isMirrorSheetFirstOn = false;
    MirrorContentType lastMirrorContentType = MirrorContentType::screen;
    std::optional<MirrorContent> lastMirrorContent;

    // Network diagnostics.
    QString networkTestIP;
    QString networkTestDevice;

    // Update offer.
    QString newWWVersionUrl;
    QString newCNVersionUrl;
    qint64 newWWVersionRetryTime = 0;
    qint64 newCNVersionRetryTime = 0;
    QString newVersionName;
    qint64 newVersion = 0;
    QPointer<QNetworkReply> OTARequest;

    // Wait flags of the casting windows: every assignment runs updateFeatureButtons().
    ObservedFlag needWaitClose{[this] { updateFeatureButtons(); }};
    ObservedFlag needWaitReady{[this] { updateFeatureButtons(); }};
    std::unique_ptr<Timer> timeoutTimer;
    // The wait for the board's answer to a screenshot request.
    std::unique_ptr<Timer> screenshotTimer;

    // Display-sleep inhibition: the held assertion's id, and the result code while one is held.
    quint32 noSleepAssertionID = 0;
    std::optional<qint32> isBlockingSleep;

    // Posts exactly one of "updateDoNotDisturb", "disableCategoryButton", "enableCategoryButton".
    void updateFeatureButtons();

    // Persistent settings. A key that is absent or holds another type reads as the fixed default.
    UserDefaults& storage();
    QString firstLaunchDate();
    qint64 skipVersion();
    bool isScreenMirrorTutorial();
    bool isDiscoveryTutorial();
    bool isMCTutorial();
    bool isSyncTutorial();
    QString isHomeTutorialVersion();
    QString isFirstCheckEulaVersion();
    QString isFirstCheckTermsOfServiceVersion();
    QString isFirstCheckPrivacyPolicyVersion();
    bool isPrivacyPolicyAgreed();
    // Pair codes, newest first, without repeats, at most five.
    QStringList connectHistoryArray();
    // Board ids, most recently added first, without repeats, at most twenty.
    QStringList favoriteListArray();
    // The stored name, else the computer's host name.
    QString deviceName();
    QStringList allowBundleIDs();
    bool isAllowListEnable();
    std::optional<qint64> rememberedDisplayID();

    void addConnectHistory(const QString& code);
    // Puts hostUID at the front of the favourites.
    void addFavorite();
    void toggleFavorite();
    bool isFavorite(const QString& uid);
    // Board-list order: favourites first, then by name, case-insensitively.
    bool sortDevices(const Service& a, const Service& b);

    // Services shared by the windows (HomeMangerServices.cpp).
    static constexpr const char* kScreenshotSavedNotification = "screenshotSaved";
    static constexpr const char* kWebRTCCloseTimeoutNotification = "webRTCColoseTimeout";
    static constexpr Duration kWebRTCCloseTimeout{10000};
    // How long a board screenshot request waits for the board's answer.
    static constexpr Duration kScreenshotAnswerTimeout{15000};

    // A three-second message; callable from any thread. The window that shows it belongs to the
    // interface kit, which the shell installs as the presenter; without one the text is only logged.
    using ToastPresenter = std::function<void(const QString& text)>;
    static void setToastPresenter(ToastPresenter presenter);
    static void showToast(const QString& text);
    void showToastWindow(const QString& text);
    // Keeps the display awake while a feature runs; one assertion at most.
    void preventSleep(const QString& reason);
    // Releases the assertion when one is held.
    void allowSleep();
    void resetHostState();
    // A board screenshot is asked for: false while one is under way (the caller sends nothing). The
    // board's answer must come within kScreenshotAnswerTimeout; without it the request ends as failed
    // ("screenshotSaved" and the failure toast), and an answer after that is stale.
    bool beginScreenshot();
    void downloadScreenshot(const QString& url);
    // Stores a fetched screenshot in the Downloads folder; reached through downloadScreenshot().
    void saveScreenshot(const QByteArray& body);
    void checkFirstlaunch();
    // Where the first-launch check finds the speakers driver shipped with the application; set by the
    // shell at launch, tests point it elsewhere.
    QString speakersDriverPath;
    void startWebRTCTimer();
    QList<Media> selectedMedia() const;
    void rebuildMediaIndex();

    // The update check (HomeMangerUpdate.cpp): the worldwide query, then the second market's, then the
    // decision. What it shows and the channel it closes are reached through services the shell installs.
    struct UpdateServices {
        std::function<void(bool isManual)> presentOTAOffer;
        std::function<void()> showNoUpdateAlert;
        std::function<void(MatchCodeVerdict)> showNewVersionAlert;
        std::function<void()> disconnectChannel;
    };
    static void setUpdateServices(UpdateServices services);
    static constexpr const char* kOTAQueryPath = "/tvservice_api/api/response.php";
    // The version and the package name this build reports (an empty name: the application's identifier,
    // ApplicationIdentity::kId); tests change them.
    QString bundleVersion = QStringLiteral(LC_APP_VERSION);
    QString bundleIdentifier;
    // The update service's base address (http or https), or nothing when none is configured.
    std::optional<QString> updateServiceAddress();
    std::optional<QString> versionCodeString() const;
    void checkOTA(bool isManual);
    void checkCNOTA(bool isManual);
    // The board's "matchCode": anything but ours disconnects and says which side needs an update.
    void checkMatchCode(qint64 boardMatchCode);

private:
    HomeManger();

    template <typename T>
    T read(const char* key, std::optional<T> (UserDefaults::*getter)(const QString&) const, T fallback);
    QString readString(const char* key);
    bool readBool(const char* key);
    qint64 readInteger(const char* key);
    QStringList readStringList(const char* key);
    // Reports a stored value of another type once per key, so that it is not passed over silently.
    void reportWrongType(const char* key);
    void writeList(const char* key, const QStringList& list);
    void moveToFront(const char* key, const QString& entry, int limit);
    void startOTAQuery(bool secondMarket, bool isManual);
    void handleOTAAnswer(bool secondMarket, bool isManual, const std::optional<QJsonValue>& answer);

    UserDefaults* storage_ = nullptr;
    QSet<QString> reportedWrongTypes_;
    QCollator nameCollator_;
};

} // namespace lc
