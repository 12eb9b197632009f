#pragma once

// A dispatcher wired to recording doubles: every notification and every call into the session or the
// application lands in one ordered list of events, so a test sees exactly what a line caused, in order.

#include "app/core/BoardValues.h"
#include "app/channel/IncomingMessageDispatcher.h"
#include "app/channel/KeySimulator.h"
#include "app/channel/ReverseControl.h"
#include "app/core/HomeManger.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include "TestUtil.h"

#include <QJsonDocument>
#include <QStringList>

#include <gtest/gtest.h>

namespace lc::test {

inline constexpr const char* kOwnUid = "own-session-id";
inline constexpr const char* kMediaKey = "LcTestKey-16char";

struct SessionDouble {
    bool hostSupportShareMedia = true;
    std::optional<double> screenWidth;
    std::optional<double> screenHeight;
    bool autoReconnect = false;
    // The tables look at sessions the board has let in; the handshake's own tables say otherwise.
    bool admitted = true;
    bool byomRunning = false;
    bool reverseControl = false;
    CaptureParameters capture;
    bool hostAudioEnabled = true;
};

class RecordingKeys : public KeySimulator {
public:
    explicit RecordingKeys(QStringList& events) : events_(events) {}
    void simulateKey(const QString& name) override { events_.append(QStringLiteral("@simulateKey ") + name); }

private:
    QStringList& events_;
};

class IncomingFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserDefaults::resetShared(true);
        UserDefaults::standard().set(QStringLiteral("mediaURLKey"), QString::fromLatin1(kMediaKey));
        HomeManger::resetShared();
        resetBoardValues();
        token = NotificationCenter::defaultCenter().addObserver(this, {}, [this](const Notification& n) {
            events.append(n.userInfo.isEmpty() ? n.name : n.name + QLatin1Char(' ') + render(n.userInfo));
        });
        dispatcher = std::make_unique<IncomingMessageDispatcher>(recordingServices());
    }

    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObserver(token);
        dispatcher.reset();
        HomeManger::resetShared();
        resetBoardValues();
        UserDefaults::resetShared();
    }

    static QString render(const QVariantMap& map)
    {
        return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
    }

    // Hands one line to the dispatcher and runs what it queued on the main queue.
    QStringList feed(const QString& line)
    {
        events.clear();
        dispatcher->handle(line);
        pump(20);
        return events;
    }

    IncomingServices recordingServices()
    {
        IncomingServices s;
        auto call = [this](const char* name) {
            return [this, name] { events.append(QStringLiteral("@") + QLatin1String(name)); };
        };
        // What a line asks of the session's state machine is the event it passes; how the machine answers
        // is the machine's own table (ConnectionStateMachineTest).
        s.advanceConnection = [this](ConnectionEvent event) {
            events.append(QStringLiteral("@advance ") + QLatin1String(describe(event)));
        };
        s.setClientScreenWidth = [this](double value) { session.screenWidth = value; };
        s.setClientScreenHeight = [this](double value) { session.screenHeight = value; };
        s.setHostSupportShareMedia = [this](bool value) { session.hostSupportShareMedia = value; };
        s.sendClientInfo = call("sendClientInfo");
        s.disconnect = call("disconnect");
        s.send = [this](const QJsonObject& message) {
            events.append(QStringLiteral("@send ")
                          + QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
        };
        s.isAutoReconnect = [this] { return session.autoReconnect; };
        s.isAdmitted = [this] { return session.admitted; };
        s.sessionIdentifier = [] { return QString::fromLatin1(kOwnUid); };
        s.showPasswordSheet = call("showPasswordSheet");
        s.showAskPermission = call("showAskPermission");
        s.showAskCastPermission = call("showAskCastPermission");
        s.showClearAnnotationAlert = call("showClearAnnotationAlert");
        s.showDownloadMediaFailedAlert = call("showDownloadMediaFailedAlert");
        s.checkMatchCode = [this](qint64 code) { events.append(QStringLiteral("@checkMatchCode %1").arg(code)); };
        s.downloadScreenshot = [this](const QString& url) { events.append(QStringLiteral("@downloadScreenshot ") + url); };
        s.showToast = [this](const QString& text) { events.append(QStringLiteral("@toast ") + text); };
        s.cancelAllDownloads = call("cancelAllDownloads");
        s.isBYOMRunning = [this] { return session.byomRunning; };
        s.stopBYOM = call("stopBYOM");
        s.captureParameters = [this] { return session.capture; };
        s.setCaptureParameters = [this](const CaptureParameters& p) { session.capture = p; };
        s.setHostAudioEnabled = [this](bool enabled) { session.hostAudioEnabled = enabled; };
        s.isReverseControlActive = [this] { return session.reverseControl; };
        s.keySimulator = &keys;
        return s;
    }

    SessionDouble session;
    QStringList events;
    RecordingKeys keys{events};
    std::unique_ptr<IncomingMessageDispatcher> dispatcher;
    NotificationCenter::Token token = 0;
};

} // namespace lc::test
