// An independent WebRTC stack answers our offer: headless Chromium, signalled through a small page
// served on loopback, reports through getStats that it decodes our video.

#include "app/core/CaptureSettings.h"
#include "app/capture/RTCClient.h"
#include "platform/webrtc/GstPeerConnectionFactory.h"
#include "TestUtil.h"
#include "WebRTCTestPeers.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lc {
namespace {

constexpr const char* kChromium = "/usr/bin/chromium";

const char* const kPage = R"(<!doctype html><html><body><video id="v" autoplay muted playsinline></video><script>
const sleep = ms => new Promise(r => setTimeout(r, ms));
const post = (path, body) => fetch(path, {method: 'POST', body});
(async () => {
  const pc = new RTCPeerConnection({iceServers: []});
  pc.ontrack = e => { document.getElementById('v').srcObject = new MediaStream([e.track]); };
  pc.onicecandidate = e => { if (e.candidate) post('/candidate', JSON.stringify(e.candidate)); };
  let offer;
  for (;;) { const r = await fetch('/offer'); if (r.status === 200) { offer = await r.text(); break; } await sleep(100); }
  await pc.setRemoteDescription({type: 'offer', sdp: offer});
  await pc.setLocalDescription(await pc.createAnswer());
  await post('/answer', pc.localDescription.sdp);
  let seen = 0;
  setInterval(async () => {
    const list = await (await fetch('/candidates')).json();
    for (; seen < list.length; seen++) await pc.addIceCandidate(list[seen]);
  }, 100);
  setInterval(async () => {
    const stats = await pc.getStats();
    let framesDecoded = 0, codec = '';
    stats.forEach(s => {
      if (s.type === 'inbound-rtp' && s.kind === 'video') {
        framesDecoded = s.framesDecoded || 0;
        const c = stats.get(s.codecId);
        codec = c ? c.mimeType : '';
      }
    });
    post('/stats', JSON.stringify({framesDecoded, codec}));
  }, 300);
})().catch(e => post('/stats', JSON.stringify({error: String(e)})));
</script></body></html>)";

// Just enough HTTP for the page: one request per connection.
class SignallingServer : public QObject {
public:
    std::function<QByteArray(const QByteArray& method, const QByteArray& path, const QByteArray& body, int& status)> route;

    bool listen() { return server_.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return server_.serverPort(); }

    SignallingServer()
    {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
            }
        });
    }

private:
    void serve(QTcpSocket* socket)
    {
        QByteArray& buffer = pending_[socket];
        buffer += socket->readAll();
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        int length = 0;
        for (const QByteArray& line : lines)
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toInt();
        if (buffer.size() < headerEnd + 4 + length)
            return;
        const QByteArray body = buffer.mid(headerEnd + 4, length);
        pending_.remove(socket);
        int status = 200;
        const QByteArray reply = route(requestLine.value(0), requestLine.value(1), body, status);
        const QByteArray type = reply.startsWith("<!doctype") ? "text/html" : reply.startsWith("[") ? "application/json" : "text/plain";
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " OK\r\nContent-Type: " + type +
                      "\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Length: " + QByteArray::number(reply.size()) +
                      "\r\n\r\n" + reply);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> pending_;
};

TEST(ChromiumInteropTest, HeadlessChromiumAnswersOurOfferAndDecodesOurVideo)
{
    if (!QFile::exists(kChromium))
        GTEST_SKIP() << "chromium is not installed";
    resetCaptureSettings();
    GstPeerConnectionFactory::setAudioSourceDescription(QStringLiteral("audiotestsrc is-live=true wave=silence"));

    auto delegate = std::make_shared<test::RecordingDelegate>();
    auto client = RTCClient::create({}, true, true);
    ASSERT_NE(client->peerConnection(), nullptr);
    client->setDelegate(delegate);
    client->startConnection();
    client->applyAudioRule();
    test::FramePump pump(delegate->videoSource(), 640, 360, 30);
    client->makeOffer();

    int framesDecoded = 0;
    QString codec;
    QString pageError;
    SignallingServer server;
    server.route = [&](const QByteArray& method, const QByteArray& path, const QByteArray& body, int& status) -> QByteArray {
        if (method == "GET" && path == "/")
            return kPage;
        if (path == "/offer") {
            const QString sdp = delegate->localSdp();
            status = sdp.isEmpty() ? 204 : 200;
            return sdp.toUtf8();
        }
        if (path == "/candidates") {
            QJsonArray list;
            for (const auto& candidate : delegate->candidates())
                list.append(QJsonObject{{"candidate", candidate.sdp},
                                        {"sdpMLineIndex", candidate.sdpMLineIndex},
                                        {"sdpMid", candidate.sdpMid}});
            return QJsonDocument(list).toJson(QJsonDocument::Compact);
        }
        if (path == "/answer")
            client->receiveAnswer(QString::fromUtf8(body));
        if (path == "/candidate") {
            const QJsonObject object = QJsonDocument::fromJson(body).object();
            client->receiveCandidate(IceCandidate{object.value("candidate").toString(),
                                                  object.value("sdpMLineIndex").toInt(), object.value("sdpMid").toString()});
        }
        if (path == "/stats") {
            const QJsonObject object = QJsonDocument::fromJson(body).object();
            framesDecoded = object.value("framesDecoded").toInt();
            codec = object.value("codec").toString();
            pageError = object.value("error").toString();
        }
        return "ok";
    };
    ASSERT_TRUE(server.listen());

    QTemporaryDir profile;
    QProcess chromium;
    chromium.setProcessChannelMode(QProcess::MergedChannels);
    // Its single-instance socket goes into a temporary directory, which a killed browser leaves behind.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), profile.path());
    chromium.setProcessEnvironment(environment);
    chromium.start(kChromium, {"--headless=new", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                               "--disable-background-networking", "--disable-component-update", "--disable-sync",
                               "--user-data-dir=" + profile.path(), "--autoplay-policy=no-user-gesture-required",
                               "--disable-features=WebRtcHideLocalIpsWithMdns",
                               QStringLiteral("http://127.0.0.1:%1/").arg(server.port())});
    ASSERT_TRUE(chromium.waitForStarted());

    // A headless browser starts slowly on a busy machine (over a minute with every core taken); the wait
    // ends as soon as the page reports.
    const bool decoded = test::waitUntil([&] { return framesDecoded > 0 || !pageError.isEmpty(); }, 180000);
    chromium.kill();
    chromium.waitForFinished();
    EXPECT_TRUE(decoded && pageError.isEmpty()) << "page error: " << pageError.toStdString() << "\n"
                                                << delegate->events().join(",").toStdString() << "\n"
                                                << chromium.readAll().right(2000).toStdString();
    EXPECT_GT(framesDecoded, 0);
    EXPECT_EQ(codec, "video/H264") << "H.264 is preferred";
    EXPECT_TRUE(delegate->hasState(RTCClientState::connected));
    pump.stop();
    client->disconnect();
}

} // namespace
} // namespace lc
