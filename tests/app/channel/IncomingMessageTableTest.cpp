#include "IncomingFixture.h"

#include "app/channel/MediaURLProtection.h"
#include "app/core/BoardText.h"
#include "app/core/Localization.h"

#include "platform/foundation/Log.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace lc::test {
namespace {

// JSON written with single quotes for readability.
QString j(const char* text)
{
    return QString::fromUtf8(text).replace(QLatin1Char('\''), QLatin1Char('"'));
}

QString toast(const char* key)
{
    return QStringLiteral("@toast ") + Localization::localized(QString::fromLatin1(key));
}

Device device(const char* uid, const char* ip, bool annotation)
{
    Device d;
    if (uid)
        d.uid = QString::fromLatin1(uid);
    d.ip = QString::fromLatin1(ip);
    d.annotation = annotation;
    return d;
}

struct Row {
    const char* name;
    std::function<void()> setup;
    QString line;
    QStringList expected;
    std::function<void()> check;
};

class IncomingMessageTable : public IncomingFixture {
protected:
    void run(const std::vector<Row>& rows)
    {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            HomeManger::resetShared();
            resetBoardValues();
            session = SessionDouble{};
            if (row.setup)
                row.setup();
            EXPECT_EQ(feed(row.line), row.expected) << row.name;
            if (row.check)
                row.check();
        }
    }
};

HomeManger& home()
{
    return HomeManger::shared();
}

TEST_F(IncomingMessageTable, TheNineteenTypesHaveHandlersAndNoOtherDoes)
{
    QStringList expected{"hostInfo", "hostController", "castRequest", "playMedia", "clearAnnotation", "callback",
                         "connectPassword", "keyboard", "cast", "audio", "connection", "doNotDisturb",
                         "synchronize", "stopCall", "annotation", "client", "shareMedia", "byom", "host"};
    QStringList routed = dispatcher->routedTypes();
    expected.sort();
    routed.sort();
    EXPECT_EQ(routed, expected);
}

TEST_F(IncomingMessageTable, HandshakeReplies)
{
    run({
        {"hostInfo completes the handshake, reading numbers and 0/1 leniently",
         [] {
             home().hostIP = QStringLiteral("10.201.0.9");
             home().discoveryListArray = {Service{QStringLiteral("Old"), QStringLiteral("10.201.0.9"), {}}};
         },
         j("{'type':'hostInfo','buildModel':'IFP-86','isHighResolution':1,'matchCode':9.0,'strokeWidth':12,"
           "'isSupportScreenshot':0,'screenHeight':2160,'screenWidth':3840.0,'synchronizationMode':'tcp',"
           "'isSupportByom':true,'isSupportShareMedia':false,'isLandscape':false,'uid':'board-1',"
           "'ifpName':'Room 1','compatCode':1,'clientIP':'10.201.0.7'}"),
         {"@advance hostInfoReceived", "hostUpdateControllerName", "@advance admitted", "SocketConnected"},
         [this] {
             EXPECT_EQ(hostBuildModel, QStringLiteral("IFP-86"));
             EXPECT_TRUE(isHostHighResolution);
             EXPECT_EQ(hostStrokeWidth.load(), 12.0);
             EXPECT_FALSE(isHostSupportScreenshot);
             EXPECT_EQ(session.screenWidth, 3840.0);
             EXPECT_EQ(session.screenHeight, 2160.0);
             EXPECT_FALSE(isWebRTCSynchronization);
             EXPECT_TRUE(isHostSupportByom);
             EXPECT_FALSE(session.hostSupportShareMedia);
             EXPECT_FALSE(home().isLandscape);
             EXPECT_EQ(home().hostUID, QStringLiteral("board-1"));
             EXPECT_EQ(home().hostName, QStringLiteral("Room 1"));
             EXPECT_EQ(home().compatCode, 1);
             EXPECT_EQ(home().clientIP, QStringLiteral("10.201.0.7"));
             // The first name of a session does not rename the board list.
             EXPECT_EQ(home().discoveryListArray[0].name, QStringLiteral("Old"));
         }},
        {"a later hostInfo renames every list entry of the board; absent values reset or stay",
         [] {
             home().hostName = QStringLiteral("Old");
             home().hostIP = QStringLiteral("10.201.0.9");
             home().hostUID = QStringLiteral("board-1");
             home().discoveryListArray = {Service{QStringLiteral("A"), QStringLiteral("10.201.0.9"), {}},
                                          Service{QStringLiteral("B"), QStringLiteral("10.201.0.8"), {}},
                                          Service{QStringLiteral("C"), QStringLiteral("10.201.0.9"), {}}};
             isWebRTCSynchronization = false;
         },
         j("{'type':'hostInfo','ifpName':'New','uid':7,'clientIP':'10.201.0.7'}"),
         {"@advance hostInfoReceived", "hostUpdateControllerName", "@advance admitted", "SocketConnected"},
         [] {
             EXPECT_EQ(home().discoveryListArray[0].name, QStringLiteral("New"));
             EXPECT_EQ(home().discoveryListArray[1].name, QStringLiteral("B"));
             EXPECT_EQ(home().discoveryListArray[2].name, QStringLiteral("New"));
             EXPECT_EQ(home().hostUID, QString());
             EXPECT_EQ(home().compatCode, 0);
             EXPECT_FALSE(isWebRTCSynchronization) << "absent mode keeps its value";
         }},
        {"a newer board ends the attempt after what came before the match code",
         {},
         j("{'type':'hostInfo','buildModel':'M','matchCode':10,'strokeWidth':5,'clientIP':'x'}"),
         {"@advance hostInfoReceived", "@advance protocolMismatch", "@checkMatchCode 10"},
         [] {
             EXPECT_EQ(hostBuildModel, QStringLiteral("M"));
             EXPECT_EQ(hostStrokeWidth.load(), kDefaultHostStrokeWidth);
             EXPECT_TRUE(home().clientIP.isEmpty());
         }},
        {"an older board too", {}, j("{'type':'hostInfo','matchCode':8}"), {"@advance hostInfoReceived", "@advance protocolMismatch", "@checkMatchCode 8"}, {}},
        {"a fractional match code counts as absent", {}, j("{'type':'hostInfo','matchCode':9.5,'clientIP':'x'}"),
         {"@advance hostInfoReceived", "@advance admitted", "SocketConnected"}, {}},
        {"hostInfo without clientIP stops part-way and leaves the handshake open",
         [] { home().hostUID = QStringLiteral("old"); },
         j("{'type':'hostInfo','matchCode':9,'isLandscape':0}"),
         {"@advance hostInfoReceived"},
         [] {
             EXPECT_FALSE(home().isLandscape);
             EXPECT_EQ(home().compatCode, 0);
             EXPECT_EQ(home().hostUID, QString());
         }},
        {"the board asks for the password", {}, j("{'type':'connectPassword','cmd':'authentication','action':true}"),
         {"@advance boardMessageReceived", "@advance passwordRequested", "dismissAllAlertview", "@showPasswordSheet"}, {}},
        {"1 asks for it too", {}, j("{'type':'connectPassword','cmd':'authentication','action':1}"),
         {"@advance boardMessageReceived", "@advance passwordRequested", "dismissAllAlertview", "@showPasswordSheet"}, {}},
        {"no sheet while reconnecting on our own", [this] { session.autoReconnect = true; },
         j("{'type':'connectPassword','cmd':'authentication','action':true}"),
         {"@advance boardMessageReceived", "@sendClientInfo"}, {}},
        {"no password needed", {}, j("{'type':'connectPassword','cmd':'authentication','action':false}"),
         {"@advance boardMessageReceived", "@sendClientInfo"}, {}},
        {"2 is not a Boolean", {}, j("{'type':'connectPassword','cmd':'authentication','action':2}"),
         {"@advance boardMessageReceived"}, {}},
        {"password accepted", {}, j("{'type':'connectPassword','cmd':'response','result':'success'}"),
         {"@advance boardMessageReceived", "passwordSuccessed"}, {}},
        {"password refused", {}, j("{'type':'connectPassword','cmd':'response','result':'fail'}"),
         {"@advance boardMessageReceived", "passwordFailed"}, {}},
        {"answer without result", {}, j("{'type':'connectPassword','cmd':'response','result':true}"),
         {"@advance boardMessageReceived"}, {}},
        {"the board refuses the connection", {}, j("{'type':'connection','cmd':'forbid','action':2}"),
         {"@advance boardMessageReceived", "@disconnect", "SocketConnectForbid {\"action\":2}"}, {}},
        {"a refusal without reason changes nothing", {}, j("{'type':'connection','cmd':'forbid'}"),
         {"@advance boardMessageReceived"}, {}},
        {"while reconnecting a do-not-disturb refusal is remembered", [this] { session.autoReconnect = true; },
         j("{'type':'connection','cmd':'forbid','action':0}"), {"@advance boardMessageReceived", "@sendClientInfo"},
         [] { EXPECT_TRUE(home().isDoNotDisturbEnable); }},
        {"while reconnecting other refusals only answer", [this] { session.autoReconnect = true; },
         j("{'type':'connection','cmd':'forbid','action':1}"), {"@advance boardMessageReceived", "@sendClientInfo"},
         [] { EXPECT_FALSE(home().isDoNotDisturbEnable); }},
        {"other connection commands are ignored", {}, j("{'type':'connection','cmd':'allow','action':1}"),
         {"@advance boardMessageReceived"}, {}},
    });
}

TEST_F(IncomingMessageTable, BoardControl)
{
    const QString list = j("[{'name':'Me','uid':'own-session-id','ip':'10.201.0.7','status':6,'annotation':true,"
                           "'touch':false,'visible':true},{'name':'Other','ip':'10.201.0.7','uid':'x','status':0,"
                           "'annotation':false,'touch':true,'visible':false}]");
    run({
        {"another client asks for control", {},
         j("{'type':'hostController','cmd':'transfer','action':'request','name':'Ann','ip':'10.201.0.5'}"),
         {"dismissAllAlertview", "@showAskPermission"},
         [] {
             EXPECT_EQ(home().requestDevice.name, QStringLiteral("Ann"));
             EXPECT_EQ(home().requestDevice.ip, QStringLiteral("10.201.0.5"));
             EXPECT_EQ(home().requestDevice.uid, QString());
         }},
        {"a request without address", {}, j("{'type':'hostController','cmd':'transfer','action':'request','name':'A'}"),
         {}, {}},
        {"the board names the moderator", {},
         j("{'type':'hostController','cmd':'transfer','action':'feedback','controllerName':'Bob'}"),
         {"dismissAllAlertview", "hostControllerFeedbackName {\"name\":\"Bob\"}"}, {}},
        {"without a name", {}, j("{'type':'hostController','cmd':'transfer','action':'feedback'}"),
         {"dismissAllAlertview", "hostControllerFeedbackName {\"name\":\"\"}"}, {}},
        {"deny", {}, j("{'type':'hostController','cmd':'transfer','action':'deny'}"),
         {"closeMainControlAlertview", "hostControllerDeny"}, {}},
        {"forbid", {}, j("{'type':'hostController','cmd':'transfer','action':'forbid'}"),
         {"closeMainControlAlertview", "hostControllerForbid"}, {}},
        {"cancel", {}, j("{'type':'hostController','cmd':'transfer','action':'cancel'}"), {"closeMainControlAlertview"},
         {}},
        {"ignored actions", {}, j("{'type':'hostController','cmd':'transfer','action':'disconnectAll'}"), {}, {}},
        {"approve: layout, own rights from the list, then the approval",
         {},
         j("{'type':'hostController','cmd':'transfer','action':'approve','data':{'list':") + list
             + j(",'extra':1},'splitMode':'fix','splitCount':9.0,'supportMode':'fullscreen','orvi':0,"
                 "'isForeground':false,'mirrorConfirmEnable':0,'mode':'fullscreen','mirrorConfirm':true,"
                 "'connectionWindow':1}"),
         {"hostControllerClientRefresh", "hostControllerAdvanceRefresh", "clientRefreshAnnotation",
          toast("HostControlSuccess"), "hostControllerApprove"},
         [] {
             EXPECT_TRUE(home().isHost);
             EXPECT_EQ(home().deviceListArray.size(), 2);
             EXPECT_EQ(home().splitMode, HostSplitMode::fix);
             EXPECT_EQ(home().splitCount, HostSplitCount::splitCount_9);
             EXPECT_EQ(home().supportMode, HostSupportMode::fullscreen);
             EXPECT_EQ(home().mode, HostMode::fullscreen);
             EXPECT_TRUE(home().mirrorConfirm);
             EXPECT_TRUE(home().connectionWindow);
             EXPECT_FALSE(home().orvi);
             EXPECT_FALSE(home().isForeground);
             EXPECT_FALSE(home().isMirrorConfirmEnable);
             EXPECT_TRUE(home().isAnnotationEnable);
             EXPECT_FALSE(home().isTouchEnable) << "another uid with our address is not us";
             EXPECT_TRUE(home().isVisible);
         }},
        {"approve without mode: no layout notifications", {},
         j("{'type':'hostController','cmd':'transfer','action':'approve','data':{'list':[]},'mirrorConfirm':true,"
           "'connectionWindow':true}"),
         {toast("HostControlSuccess"), "hostControllerApprove"}, [] { EXPECT_TRUE(home().isHost); }},
        {"approve without list changes nothing", {},
         j("{'type':'hostController','cmd':'transfer','action':'approve','data':{},'splitMode':'fix','splitCount':1}"),
         {}, [] { EXPECT_EQ(home().splitCount, HostSplitCount::splitCount_4); }},
        {"approve with a list of non-objects changes nothing", {},
         j("{'type':'hostController','cmd':'transfer','action':'approve','data':{'list':[1]}}"), {}, {}},
        {"approve with one bad client stops after the layout, keeping the old list",
         [] { home().deviceListArray = {device("a", "10.201.0.2", false)}; },
         j("{'type':'hostController','cmd':'transfer','action':'approve','data':{'list':[{'status':6,'annotation':"
           "true,'touch':true,'visible':true},{'status':12,'annotation':true,'touch':true,'visible':true}]},"
           "'splitMode':'fix','splitCount':2}"),
         {},
         [] {
             EXPECT_EQ(home().splitCount, HostSplitCount::splitCount_2);
             EXPECT_FALSE(home().isHost);
             ASSERT_EQ(home().deviceListArray.size(), 1);
             EXPECT_EQ(home().deviceListArray[0].uid, QStringLiteral("a"));
         }},
        {"own record found by address when it has no uid",
         [] { home().clientIP = QStringLiteral("10.201.0.7"); },
         j("{'type':'hostController','cmd':'transfer','action':'approve','data':{'list':[{'ip':'10.201.0.7',"
           "'status':6,'annotation':false,'touch':true,'visible':false}]}}"),
         {"clientRefreshTouch", toast("HostControlSuccess"), "hostControllerApprove"},
         [] {
             EXPECT_TRUE(home().isTouchEnable);
             EXPECT_FALSE(home().isVisible);
         }},
        {"abandon", [] { home().isHost = true; }, j("{'type':'hostController','cmd':'transfer','action':'abandon'}"),
         {toast("HostControlRemoved"), "dismissAllAlertview", "hostControllerAbandon"},
         [] { EXPECT_FALSE(home().isHost); }},
        {"own rights changed", {},
         j("{'type':'hostController','cmd':'clientRefresh','action':'refreshClient','annotatint':1,'touch':true,"
           "'visible':0}"),
         {"clientRefreshAnnotation", "clientRefreshTouch"}, [] { EXPECT_FALSE(home().isVisible); }},
        {"the correctly spelled key is not the board's", {},
         j("{'type':'hostController','cmd':'clientRefresh','action':'refreshClient','annotation':true,'touch':true,"
           "'visible':false}"),
         {}, [] { EXPECT_TRUE(home().isVisible); }},
        {"the whole list, without applying own rights", {},
         j("{'type':'hostController','cmd':'clientRefresh','action':'refreshAll','list':") + list + "}",
         {"hostControllerClientRefresh"},
         [] {
             EXPECT_EQ(home().deviceListArray.size(), 2);
             EXPECT_FALSE(home().isAnnotationEnable);
         }},
        {"the layout changed", {},
         j("{'type':'hostController','cmd':'hostRefresh','splitMode':'fix','splitCount':6,'mode':'floating',"
           "'mirrorConfirm':1,'connectionWindow':true,'isRestrictedUser':true}"),
         {"hostControllerAdvanceRefresh", "hostControllerHostRefresh"},
         [] {
             EXPECT_EQ(home().splitMode, HostSplitMode::fix);
             EXPECT_EQ(home().splitCount, HostSplitCount::splitCount_6);
             EXPECT_EQ(home().mode, HostMode::floating);
             EXPECT_TRUE(home().isRestrictedUser);
         }},
        {"a split count outside the layouts keeps the old one", {},
         j("{'type':'hostController','cmd':'hostRefresh','splitMode':'fix','splitCount':5,'mode':'tiles',"
           "'mirrorConfirm':false,'connectionWindow':false}"),
         {"hostControllerAdvanceRefresh", "hostControllerHostRefresh"},
         [] {
             EXPECT_EQ(home().splitMode, HostSplitMode::fix);
             EXPECT_EQ(home().splitCount, HostSplitCount::splitCount_4);
             EXPECT_EQ(home().mode, HostMode::split);
         }},
        {"a layout message without its three keys stops part-way", {},
         j("{'type':'hostController','cmd':'hostRefresh','orvi':false,'mode':'split','mirrorConfirm':false}"), {},
         [] { EXPECT_FALSE(home().orvi); }},
        {"the moderator disconnects this computer",
         [] { home().isDownloading = true; },
         j("{'type':'hostController','cmd':'connection','action':'disconnect'}"),
         {"@cancelAllDownloads", "@advance removedByModerator", "@send {\"cmd\":\"stop\",\"type\":\"connection\"}",
          "hostControllerClientDisconnect"},
         [] { EXPECT_FALSE(home().isDownloading); }},
        {"disconnectAll is not for us", {}, j("{'type':'hostController','cmd':'connection','action':'disconnectAll'}"),
         {}, {}},
        {"clearAnnotation commands are ignored", {}, j("{'type':'hostController','cmd':'clearAnnotation'}"), {}, {}},
    });
}

TEST_F(IncomingMessageTable, CastRequestsAndMedia)
{
    const QString url = QStringLiteral("http://10.201.0.5:8080/screenshot/a.jpg");
    const QString sealed = encryptURL(url, 1);
    QString tampered = sealed;
    tampered[20] = tampered.at(20) == u'0' ? u'1' : u'0';
    const QString request = j("{'type':'castRequest','cmd':'request','name':'Ann','ip':'10.201.0.5','category':"
                              "'screen','url':'%1'}");
    const QString shared = j("{'type':'shareMedia','cmd':'enable','data':{'list':[{'url':'%1','thumbnail':'http://t/1',"
                             "'fileName':'a.pdf','fileType':'pdf'},{'fileName':'b.png'}]}}");
    run({
        {"another client asks to cast; its preview stays as sent without protection",
         [] { home().compatCode = 0; }, request.arg(sealed), {"closeAlertview", "@showAskCastPermission"},
         [&] {
             EXPECT_EQ(home().requestDevice.name, QStringLiteral("Ann"));
             EXPECT_EQ(home().requestDevice.ip, QStringLiteral("10.201.0.5"));
             EXPECT_EQ(home().requestDevice.previewURL, sealed);
             EXPECT_EQ(home().requestDevice.category, QStringLiteral("screen"));
             EXPECT_EQ(home().requestDevice.uid, QString());
         }},
        {"a protected preview is opened", {}, request.arg(sealed), {"closeAlertview", "@showAskCastPermission"},
         [&] { EXPECT_EQ(home().requestDevice.previewURL, url); }},
        {"a damaged preview is dropped, the request still asked", {}, request.arg(tampered),
         {"closeAlertview", "@showAskCastPermission"}, [] { EXPECT_FALSE(home().requestDevice.previewURL); }},
        {"an incomplete request", {}, j("{'type':'castRequest','cmd':'request','name':'Ann','ip':'x','url':'u'}"), {},
         {}},
        {"approve", {}, j("{'type':'castRequest','cmd':'response','action':'approve'}"),
         {"closeCastAlertview", "castRequestApprove"}, {}},
        {"deny", {}, j("{'type':'castRequest','cmd':'response','action':'deny'}"), {"closeCastAlertview", "castRequestDeny"},
         {}},
        {"cancel", {}, j("{'type':'castRequest','cmd':'response','action':'cancel'}"), {"closeCastAlertview"}, {}},
        {"close", {}, j("{'type':'castRequest','cmd':'response','action':'close'}"), {"closeCastAlertview"}, {}},
        {"feedback", {}, j("{'type':'castRequest','cmd':'response','action':'feedback','controllerName':'Bob'}"),
         {"dismissAllAlertview", "castRequestFeedbackName {\"name\":\"Bob\"}"}, {}},
        {"forbid without category", {}, j("{'type':'castRequest','cmd':'response','action':'forbid'}"),
         {"castRequestForbid {\"category\":\"\"}"}, {}},
        {"the board shows video 3", {}, j("{'type':'playMedia','mediaType':'video','index':3.0}"),
         {"mediaShareUpadteImageIndex"},
         [] {
             EXPECT_EQ(home().videoListIndex, 3);
             EXPECT_EQ(home().lastVideoListIndex, 3);
             EXPECT_EQ(home().imageListIndex, 0);
         }},
        {"and image 2", {}, j("{'type':'playMedia','mediaType':'image','index':2}"), {"mediaShareUpadteImageIndex"},
         [] { EXPECT_EQ(home().lastImageListIndex, 2); }},
        {"audio is no playlist", {}, j("{'type':'playMedia','mediaType':'audio','index':1}"), {}, {}},
        {"an index beyond 64 bits", {}, j("{'type':'playMedia','mediaType':'image','index':1e30}"), {},
         [] { EXPECT_EQ(home().imageListIndex, 0); }},
        {"the board shares files; protected addresses are opened, plain ones kept", {}, shared.arg(sealed),
         {"ShareMediaEnable"},
         [&] {
             ASSERT_EQ(home().mediaListArray.size(), 2);
             EXPECT_EQ(home().mediaListArray[0].url, url);
             EXPECT_EQ(home().mediaListArray[0].thumbnail, QStringLiteral("http://t/1"));
             EXPECT_EQ(home().indexByID.value(url, -1), 0);
             EXPECT_EQ(home().indexByID.size(), 2);
         }},
        {"a damaged address is dropped from its file", {}, shared.arg(tampered), {"ShareMediaEnable"},
         [] {
             ASSERT_EQ(home().mediaListArray.size(), 2);
             EXPECT_FALSE(home().mediaListArray[0].url);
             EXPECT_EQ(home().mediaListArray[0].fileName, QStringLiteral("a.pdf"));
         }},
        {"one file with a numeric size rejects the whole list",
         [] {
             Media kept;
             kept.fileName = QStringLiteral("kept");
             home().mediaListArray = {kept};
         },
         j("{'type':'shareMedia','cmd':'enable','data':{'list':[{'fileName':'a'},{'fileName':'b','fileSize':12}]}}"),
         {},
         [] {
             ASSERT_EQ(home().mediaListArray.size(), 1);
             EXPECT_EQ(home().mediaListArray[0].fileName, QStringLiteral("kept"));
         }},
        {"an empty list", [] { home().mediaListArray = {Media()}; },
         j("{'type':'shareMedia','cmd':'enable','data':{'list':[]}}"), {"ShareMediaEnable"},
         [] { EXPECT_TRUE(home().mediaListArray.isEmpty()); }},
        {"withdrawn during downloads",
         [] {
             home().isDownloading = true;
             home().mediaListArray = {Media()};
             home().selectedIDs = {QStringLiteral("a")};
             home().progressByID.insert(QStringLiteral("a"), 0.5);
             home().downloadStates.insert(QStringLiteral("a"), DownloadState::downloading());
             home().rebuildMediaIndex();
         },
         j("{'type':'shareMedia','cmd':'disable'}"),
         {"@cancelAllDownloads", "ShareMediaDisable", "@showDownloadMediaFailedAlert"},
         [] {
             EXPECT_FALSE(home().isDownloading);
             EXPECT_TRUE(home().mediaListArray.isEmpty());
             EXPECT_TRUE(home().selectedIDs.isEmpty());
             EXPECT_TRUE(home().progressByID.isEmpty());
             EXPECT_TRUE(home().downloadStates.isEmpty());
             EXPECT_TRUE(home().indexByID.isEmpty());
         }},
        {"withdrawn while idle", {}, j("{'type':'shareMedia','cmd':'disable'}"), {"ShareMediaDisable"}, {}},
        {"other share commands", {}, j("{'type':'shareMedia','cmd':'refresh'}"), {}, {}},
    });
}

TEST_F(IncomingMessageTable, SessionState)
{
    const QString url = QStringLiteral("http://10.201.0.1:8080/shot.png");
    const QString sealed = encryptURL(url, 1);
    QString tampered = sealed;
    tampered[sealed.size() - 3] = tampered.at(sealed.size() - 3) == u'0' ? u'1' : u'0';
    const QString failed = toast("SaveScreenshotFailDescription");
    run({
        {"new capture parameters; an integer resolution counts", {},
         j("{'type':'cast','cmd':'parameter','resolution':1,'fps':25,'maximumBitrate':6000000,'minimumBitrate':500000}"),
         {"updateResolution"},
         [this] { EXPECT_EQ(session.capture, (CaptureParameters{1.0, 25, 6000000, 500000})); }},
        {"the same parameters again", {},
         j("{'type':'cast','cmd':'parameter','resolution':1.0,'fps':30,'maximumBitrate':8000000,'minimumBitrate':"
           "1000000}"),
         {}, {}},
        {"three of four parameters change nothing", {},
         j("{'type':'cast','cmd':'parameter','resolution':0.5,'fps':25,'maximumBitrate':6000000}"), {},
         [this] { EXPECT_EQ(session.capture, CaptureParameters{}); }},
        {"a frame rate beyond 32 bits", {},
         j("{'type':'cast','cmd':'parameter','resolution':0.5,'fps':1e12,'maximumBitrate':1,'minimumBitrate':1}"), {},
         [this] { EXPECT_EQ(session.capture, CaptureParameters{}); }},
        // Values the capture cannot use (fuzz_ChannelSession stored a scale of 1e300 once) change nothing.
        {"a capture scale no frame holds", {},
         j("{'type':'cast','cmd':'parameter','resolution':1e300,'fps':30,'maximumBitrate':1,'minimumBitrate':1}"), {},
         [this] { EXPECT_EQ(session.capture, CaptureParameters{}); }},
        {"a scale of nothing", {},
         j("{'type':'cast','cmd':'parameter','resolution':-0.5,'fps':30,'maximumBitrate':1,'minimumBitrate':1}"), {},
         [this] { EXPECT_EQ(session.capture, CaptureParameters{}); }},
        {"no frames at all", {},
         j("{'type':'cast','cmd':'parameter','resolution':1,'fps':0,'maximumBitrate':1,'minimumBitrate':1}"), {},
         [this] { EXPECT_EQ(session.capture, CaptureParameters{}); }},
        {"more frames than a screen shows", {},
         j("{'type':'cast','cmd':'parameter','resolution':1,'fps':100000,'maximumBitrate':1,'minimumBitrate':1}"), {},
         [this] { EXPECT_EQ(session.capture, CaptureParameters{}); }},
        {"negative bitrates", {},
         j("{'type':'cast','cmd':'parameter','resolution':1,'fps':25,'maximumBitrate':-1,'minimumBitrate':-8000000}"), {},
         [this] { EXPECT_EQ(session.capture, CaptureParameters{}); }},
        {"a minimum bitrate above the maximum", {},
         j("{'type':'cast','cmd':'parameter','resolution':1,'fps':25,'maximumBitrate':1000000,'minimumBitrate':2000000}"),
         {}, [this] { EXPECT_EQ(session.capture, CaptureParameters{}); }},
        {"the board mutes this computer", {}, j("{'type':'audio','cmd':'mute','action':'disable'}"), {"updateAudioMute"},
         [this] { EXPECT_FALSE(session.hostAudioEnabled); }},
        {"and unmutes it", [this] { session.hostAudioEnabled = false; },
         j("{'type':'audio','cmd':'mute','action':'enable'}"), {"updateAudioMute"},
         [this] { EXPECT_TRUE(session.hostAudioEnabled); }},
        {"the display this computer is shown on", {}, j("{'type':'client','cmd':'settings','display':2.0}"), {},
         [] { EXPECT_EQ(home().clientDisplay, 2); }},
        {"a display given as text", {}, j("{'type':'client','cmd':'settings','display':'2'}"), {},
         [] { EXPECT_EQ(home().clientDisplay, 0); }},
        {"the board's screen size", {}, j("{'type':'host','cmd':'resolution','screenWidth':1920}"), {},
         [this] {
             EXPECT_EQ(session.screenWidth, 1920.0);
             EXPECT_FALSE(session.screenHeight);
         }},
        {"a key press while the user handed over control", [this] { session.reverseControl = true; },
         j("{'type':'keyboard','action':'VK_RETURN'}"), {"@simulateKey VK_RETURN"}, {}},
        {"a key press without it is refused", {}, j("{'type':'keyboard','action':'VK_RETURN'}"), {}, {}},
        {"stop the upward stream", {}, j("{'type':'stopCall','direction':'up'}"), {"StopCallUp"}, {}},
        {"stop the downward stream", {}, j("{'type':'stopCall','direction':'down'}"), {"StopCallDown"}, {}},
        {"no such direction", {}, j("{'type':'stopCall','direction':'sideways'}"), {}, {}},
        {"the screenshot is ready", {}, j("{'type':'callback','callback':100,'url':'%1'}").arg(url),
         {"@downloadScreenshot " + url}, [] { EXPECT_EQ(screenshotCallbackId.load(), 101); }},
        {"a stale answer", [] { screenshotCallbackId = 101; },
         j("{'type':'callback','callback':100,'url':'%1'}").arg(url), {},
         [] { EXPECT_EQ(screenshotCallbackId.load(), 101); }},
        {"a protected screenshot address is opened", [] { home().compatCode = 1; },
         j("{'type':'callback','callback':100,'url':'%1'}").arg(sealed), {"@downloadScreenshot " + url}, {}},
        {"a damaged one is not fetched", [] { home().compatCode = 1; },
         j("{'type':'callback','callback':100,'url':'%1'}").arg(tampered), {"screenshotSaved", failed},
         [] { EXPECT_EQ(screenshotCallbackId.load(), 101); }},
        {"the board could not take it", [] { home().isSavingScreenshot = true; },
         j("{'type':'callback','callback':100,'errCode':'5'}"), {"screenshotSaved", failed},
         [] {
             EXPECT_FALSE(home().isSavingScreenshot);
             EXPECT_EQ(screenshotCallbackId.load(), 101);
         }},
        {"an error code that is not text", {}, j("{'type':'callback','callback':100,'errCode':5}"), {},
         [] { EXPECT_EQ(screenshotCallbackId.load(), 100); }},
        {"annotations exist", {}, j("{'type':'annotation','exist':1}"), {"@showClearAnnotationAlert"}, {}},
        {"no annotations", {}, j("{'type':'annotation','exist':false}"), {}, {}},
        {"clear annotations carries the whole message", {}, j("{'type':'clearAnnotation','all':true}"),
         {"clearAnnotation {\"all\":true,\"type\":\"clearAnnotation\"}"}, {}},
        {"do not disturb", {}, j("{'type':'doNotDisturb','cmd':'status','action':1}"),
         {"updateDoNotDisturb"}, [] { EXPECT_TRUE(home().isDoNotDisturbEnable); }},
        {"synchronisation switched off", {}, j("{'type':'synchronize','cmd':'status','action':false}"),
         {"updateSynchronize", "hostControllerAdvanceRefresh"}, [] { EXPECT_FALSE(home().isSynchronizeStatusEnable); }},
        {"synchronisation unchanged", {}, j("{'type':'synchronize','cmd':'status','action':true}"), {}, {}},
        {"synchronisation permission", {}, j("{'type':'synchronize','cmd':'permission','action':0}"),
         {"updateSynchronize"}, [] { EXPECT_FALSE(home().isSynchronizePermissionEnable); }},
        {"BYOM switched off while running",
         [this] {
             session.byomRunning = true;
             home().lastBYOMCameraEnable = true;
         },
         j("{'type':'byom','action':'status','switch':'off'}"),
         {"@stopBYOM", "@send {\"action\":\"stop\",\"type\":\"byom\"}", toast("BYOMHostDisabledDescription"),
          "updateBYOM"},
         [] {
             EXPECT_FALSE(isHostBYOMEnabled);
             EXPECT_FALSE(home().lastBYOMCameraEnable);
         }},
        {"BYOM switched off while idle", [] { home().lastBYOMMicEnable = true; },
         j("{'type':'byom','action':'status','switch':'off'}"), {"updateBYOM"},
         [] { EXPECT_FALSE(home().lastBYOMMicEnable); }},
        {"BYOM switched on", [] { isHostBYOMEnabled = false; }, j("{'type':'byom','action':'status','switch':'on'}"),
         {"updateBYOM"}, [] { EXPECT_TRUE(isHostBYOMEnabled); }},
        {"BYOM in another state", {}, j("{'type':'byom','action':'status','switch':'maybe'}"), {"updateBYOM"}, {}},
        {"BYOM answers go to the windows", {}, j("{'type':'byom','action':'approve','mediaType':'camera'}"),
         {"ReceiveSocketMessage {\"action\":\"approve\",\"mediaType\":\"camera\",\"type\":\"byom\"}"}, {}},
        {"BYOM without action", {}, j("{'type':'byom','switch':'on'}"), {}, {}},
        {"unknown types go to the windows whole", {}, j("{'type':'offer','sdp':'v=0','n':[1,{'a':null}]}"),
         {"ReceiveSocketMessage {\"n\":[1,{\"a\":null}],\"sdp\":\"v=0\",\"type\":\"offer\"}"}, {}},
        {"type names are case-sensitive", {}, j("{'type':'HostInfo','clientIP':'x'}"),
         {"ReceiveSocketMessage {\"clientIP\":\"x\",\"type\":\"HostInfo\"}"}, {}},
    });
}

TEST_F(IncomingMessageTable, KeysTheBoardTypesNeverReachTheLog)
{
    session.reverseControl = true;
    test::LogCapture logs;
    feed("{\"type\":\"keyboard\",\"action\":\"VK_RETURN\"}");
    EXPECT_EQ(events, QStringList{"@simulateKey VK_RETURN"});
    EXPECT_TRUE(logs.contains("[SocketManager] socket received"));
    for (const std::string& line : logs.lines())
        EXPECT_EQ(line.find("VK_RETURN"), std::string::npos) << line;
}

TEST_F(IncomingMessageTable, EachMessageIsLoggedByTypeAndSizeItsTextOnlyWhenDebugging)
{
    const QString line = j("{'type':'offer','sdp':'v=0 o=- 1','n':[1,2]}");
    test::LogCapture logs;
    Log::logger().set_level(spdlog::level::info);
    feed(line);
    EXPECT_TRUE(logs.contains(QStringLiteral("[SocketManager] socket received \"offer\", %1 bytes")
                                  .arg(line.toUtf8().size())
                                  .toStdString()));
    for (const std::string& logged : logs.lines())
        EXPECT_EQ(logged.find("\"n\":[1,2]"), std::string::npos) << logged;

    Log::logger().set_level(spdlog::level::debug);
    feed(line);
    // The session description's password stays out of the text too.
    EXPECT_TRUE(logs.contains("[SocketManager] socket received : {\"n\":[1,2],\"sdp\":\"(9 characters)\",\"type\":\"offer\"}"));

    // A type the board made up cannot write control characters into the log.
    feed(j("{'type':'a\\u001b[2Jb'}"));
    EXPECT_TRUE(logs.contains("[SocketManager] socket received \"a?[2Jb\""));
    for (const std::string& logged : logs.lines())
        EXPECT_EQ(logged.find('\x1b'), std::string::npos) << logged;
}

TEST_F(IncomingMessageTable, TheBoardsBytesReachTheWindowsAsTheyWereSent)
{
    // The channel hands on the UTF-8 it read: a byte order mark first and text beyond ASCII.
    events.clear();
    dispatcher->handle(QByteArray("\xef\xbb\xbf{\"type\":\"offer\",\"name\":\"caf\xc3\xa9 \xf0\x9f\x98\x80\"}"));
    pump(20);
    EXPECT_EQ(events, QStringList{QString::fromUtf8("ReceiveSocketMessage {\"name\":\"caf\xc3\xa9 \xf0\x9f\x98\x80\",\"type\":\"offer\"}")});
}

TEST_F(IncomingMessageTable, MalformedLinesAreDroppedWithALogLine)
{
    const QString longText(200000, u'x');
    const QStringList lines = {
        "not json",
        "[1,2]",
        "{}",
        "{\"type\":5}",
        "{\"type\":null}",
        "{\"type\":\"cast\",\"cmd\":\"parameter\",\"resolution\":\"1\",\"fps\":30}",
        "{\"type\":\"playMedia\",\"mediaType\":\"image\",\"index\":-1e400}",
        "{\"type\":\"client\",\"cmd\":\"settings\",\"display\":9223372036854775808}",
        "{\"type\":\"hostController\",\"cmd\":[\"transfer\"]}",
        "{\"type\":\"shareMedia\",\"cmd\":\"enable\",\"data\":[]}",
        "{\"type\":\"keyboard\",\"action\":{}}",
        "{\"type\":\"castRequest\",\"cmd\":\"request\",\"name\":\"" + longText + "\"}",
        QString::fromUtf8("{\"type\":\"stopCall\",\"direction\":\"\xc3\x28\"}"),
        "{\"type\":\"callback\",\"callback\":1e300,\"url\":\"u\"}",
    };
    for (const QString& line : lines) {
        SCOPED_TRACE(line.left(80).toStdString());
        LogCapture log;
        EXPECT_EQ(feed(line), QStringList()) << line.left(80).toStdString();
        EXPECT_FALSE(log.lines().empty());
    }
    // The board's half of the handshake counts as its word, whatever else the line lacks.
    {
        LogCapture log;
        EXPECT_EQ(feed("{\"type\":\"connectPassword\"}"), QStringList{"@advance boardMessageReceived"});
        EXPECT_FALSE(log.lines().empty());
    }
    EXPECT_EQ(home().clientDisplay, 0);
    EXPECT_EQ(screenshotCallbackId.load(), kFirstScreenshotCallbackId);
}

// A client list of plain objects is read from its text; any other is read as a JSON document. Either way the
// list stored, or kept, is the one Device::decodeList makes of the document, and the window hears of it
// only when it is stored.
TEST_F(IncomingMessageTable, AClientListReadsAlikeWhateverItsShape)
{
    const QByteArray all = R"("name":"Client 1","ip":"10.0.0.3","uid":"u1","status":2,"annotation":true,"touch":false,"visible":true,"previewURL":"http://10.0.0.1/p.jpg","category":"screen")";
    const QByteArray rights = R"("status":1,"annotation":false,"touch":true,"visible":false)";
    const QByteArray lists[] = {
        "[{" + all + R"(,"isRemoteUser":true,"display":2},{)" + rights + "}]",
        "[{" + rights + R"(,"name":null,"ip":null,"uid":null,"previewURL":null,"category":null,"isRemoteUser":null,"display":null}])",
        "[ { " + rights + R"( , "isRemoteUser" : false , "display" : -3 } , {)" + all + "} ]",
        "[]",
        // Values of another kind, or missing, refuse the list.
        "[{" + all + R"(},{"status":9,"annotation":true,"touch":true,"visible":true}])",
        R"([{"status":"1","annotation":true,"touch":true,"visible":true}])",
        R"([{"status":-1,"annotation":true,"touch":true,"visible":true}])",
        R"([{"annotation":true,"touch":true,"visible":true}])",
        R"([{"status":null,"annotation":true,"touch":true,"visible":true}])",
        R"([{"status":1,"annotation":1,"touch":true,"visible":true}])",
        R"([{"status":1,"annotation":true,"touch":true}])",
        R"([{"status":1,"annotation":true,"touch":true,"visible":null}])",
        "[{" + rights + R"(,"name":{}}])",
        "[{" + rights + R"(,"ip":7}])",
        "[{" + rights + R"(,"uid":true}])",
        "[{" + rights + R"(,"previewURL":["x"]}])",
        "[{" + rights + R"(,"isRemoteUser":1}])",
        "[{" + rights + R"(,"display":"2"}])",
        "[{" + rights + R"(,"display":2.5}])",
        "[{" + rights + "},5]",
        "[{" + rights + "},[]]",
        // Shapes the quick look leaves to the document: escapes, fractions, long numbers, repeated keys,
        // text beyond ASCII, many keys; and keys nobody reads.
        "[{" + rights + R"(,"name":"a\"b\u0001"}])",
        R"([{"status":1.0,"annotation":true,"touch":true,"visible":true}])",
        R"([{"status":-0,"annotation":true,"touch":true,"visible":true}])",
        "[{" + rights + R"(,"display":12345678901234567890}])",
        "[{" + rights + R"(,"display":123456789012345678}])",
        "[{" + rights + R"(,"name":"a","name":"b"}])",
        "[{" + rights + ",\"name\":\"caf\\u00e9 \xc3\xa9\"}]",
        "[{" + rights + R"(,"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"i":9,"j":10,"k":11,"l":12,"m":13,"n":14,"o":15,"p":16,"q":17,"r":18,"s":19,"t":20,"u":21}])",
        "[{" + rights + R"(,"extra":{"a":[1,{"b":null}]},"more":[1,2],"type":"x"}])",
        "[{" + rights + R"(,"name":")" + QByteArray(kBoardTextLimit + 40, 'n') + R"(","ip":")" + QByteArray(kBoardTextLimit, 'i') + "\"}]",
    };
    Device before;
    before.name = QStringLiteral("before");
    for (const QByteArray& list : lists) {
        SCOPED_TRACE(list.left(160).toStdString());
        HomeManger::resetShared();
        home().deviceListArray = {before};
        const std::optional<QList<Device>> decoded = Device::decodeList(QJsonDocument::fromJson(list).array());
        const QByteArray line = R"({"type":"hostController","cmd":"clientRefresh","action":"refreshAll","list":)" + list + "}";
        EXPECT_EQ(feed(QString::fromUtf8(line)), decoded ? QStringList{"hostControllerClientRefresh"} : QStringList());
        EXPECT_EQ(home().deviceListArray, decoded.value_or(QList<Device>{before}));
    }
}

TEST_F(IncomingMessageTable, AWindowThatTakesOneTypeGetsItsMessagesWholeAndNoOthers)
{
    // Only an observer of one type: the lines of other types are handed on to nobody.
    NotificationCenter::defaultCenter().removeObserver(token);
    QStringList seen;
    int window = 0;
    NotificationCenter::defaultCenter().addObserver(
        &window, QStringLiteral("ReceiveSocketMessage"),
        [&seen](const Notification& n) { seen.append(render(n.userInfo)); }, Delivery::MainQueue,
        {QStringLiteral("mediaPlaybackTime")});
    dispatcher->handle(QByteArray(R"({"type":"offer","sdp":"v=0"})"));
    dispatcher->handle(QByteArray(R"({"type":"mediaPlaybackTime","time":5678,"n":[1,{"a":null}],"s":"a\"b"})"));
    dispatcher->handle(QByteArray("{\"type\":\"mediaPlaybackTime\",\"name\":\"caf\xc3\xa9\"}"));
    pump(20);
    NotificationCenter::defaultCenter().removeObserver(&window);
    EXPECT_EQ(seen, (QStringList{R"({"n":[1,{"a":null}],"s":"a\"b","time":5678,"type":"mediaPlaybackTime"})",
                                 QString::fromUtf8("{\"name\":\"caf\xc3\xa9\",\"type\":\"mediaPlaybackTime\"}")}));
}

} // namespace
} // namespace lc::test

namespace lc::test {
namespace {

// Every text of the board that a person reads arrives cut to the shown length, whatever the board sent.
TEST_F(IncomingMessageTable, HugeNamesArriveCutToTheShownLength)
{
    // 240 KB, and a right-to-left override near its start: two of them make a line near the 512 KiB limit.
    const QString huge = QStringLiteral("nnn\u202e") + QString(240 * 1024, QLatin1Char('n'));
    const auto line = [](QJsonObject message) { return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)); };
    const QJsonObject client{{"name", huge}, {"ip", huge}, {"uid", "u1"}, {"status", 1}, {"annotation", false}, {"touch", false}, {"visible", true}};
    const QJsonObject file{{"url", "http://10.0.0.2/f"}, {"fileName", huge}, {"fileSize", huge}, {"clientName", huge}, {"fileType", "pdf"}};
    struct Case {
        const char* name;
        QString line;
        std::function<QStringList()> shown;
    };
    const Case cases[] = {
        {"castRequest", line({{"type", "castRequest"}, {"cmd", "request"}, {"name", huge}, {"ip", huge}, {"url", ""}, {"category", "screen"}}),
         [] { return QStringList{*home().requestDevice.name, *home().requestDevice.ip}; }},
        {"hostController request", line({{"type", "hostController"}, {"cmd", "transfer"}, {"action", "request"}, {"name", huge}, {"ip", huge}}),
         [] { return QStringList{*home().requestDevice.name, *home().requestDevice.ip}; }},
        {"hostInfo name", line({{"type", "hostInfo"}, {"ifpName", huge}, {"clientIP", "10.0.0.9"}}), [] { return QStringList{home().hostName}; }},
        {"shared files", line({{"type", "shareMedia"}, {"cmd", "enable"}, {"data", QJsonObject{{"list", QJsonArray{file, file}}}}}),
         [] {
             const Media& media = home().mediaListArray.value(1);
             return QStringList{*media.fileName, *media.fileSize, *media.clientName};
         }},
        {"client rows", line({{"type", "hostController"}, {"cmd", "clientRefresh"}, {"action", "refreshAll"}, {"list", QJsonArray{client, client}}}),
         [] { return QStringList{*home().deviceListArray.value(1).name, *home().deviceListArray.value(1).ip}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HomeManger::resetShared();
        ASSERT_GT(c.line.size(), 240 * 1024);
        feed(c.line);
        const QStringList shown = c.shown();
        ASSERT_FALSE(shown.isEmpty());
        for (const QString& text : shown) {
            EXPECT_EQ(text.size(), kBoardTextLimit);
            EXPECT_TRUE(text.startsWith(QStringLiteral("nnn\ufffdnnn")));
        }
    }
}

} // namespace
} // namespace lc::test
