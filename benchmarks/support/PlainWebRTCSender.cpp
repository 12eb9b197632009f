// The first-picture benchmark's reference: the plainest webrtcbin sender of the display a program can be,
// ximagesrc ! videoconvert ! x264enc (our encoder's settings) ! rtph264pay ! webrtcbin, signalling over a
// loopback TCP connection to a fake board in the board's own JSON lines ("offer", "answer",
// "candidate"). Started as its own process, so that its time to the board's first picture counts
// GStreamer's start (and its plugin registry) as the program's does.
// Usage: plain-webrtc-sender PORT

#include "support/PlainPipeline.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

namespace {

QTcpSocket* channel = nullptr;
GstElement* webrtc = nullptr;

void sendLine(const QJsonObject& message)
{
    // Called on GStreamer's threads: the socket lives on the main thread.
    const QByteArray line = QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
    QMetaObject::invokeMethod(channel, [line] { channel->write(line); }, Qt::QueuedConnection);
}

void offerCreated(GstPromise* promise, gpointer)
{
    GstWebRTCSessionDescription* offer = nullptr;
    gst_structure_get(gst_promise_get_reply(promise), "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &offer, nullptr);
    gst_promise_unref(promise);
    g_signal_emit_by_name(webrtc, "set-local-description", offer, nullptr);
    gchar* text = gst_sdp_message_as_text(offer->sdp);
    sendLine({{"type", "offer"}, {"sdp", QString::fromUtf8(text)}});
    g_free(text);
    gst_webrtc_session_description_free(offer);
}

void negotiationNeeded(GstElement* element, gpointer)
{
    g_signal_emit_by_name(element, "create-offer", nullptr, gst_promise_new_with_change_func(offerCreated, nullptr, nullptr));
}

void iceCandidate(GstElement*, guint mline, gchar* candidate, gpointer)
{
    sendLine({{"type", "candidate"}, {"candidate", QString::fromUtf8(candidate)}, {"label", static_cast<int>(mline)},
              {"id", QString::number(mline)}});
}

void take(const QJsonObject& message)
{
    const QString type = message.value("type").toString();
    if (type == QLatin1String("answer")) {
        GstSDPMessage* sdp = nullptr;
        gst_sdp_message_new_from_text(message.value("sdp").toString().toUtf8().constData(), &sdp);
        GstWebRTCSessionDescription* answer = gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_ANSWER, sdp);
        g_signal_emit_by_name(webrtc, "set-remote-description", answer, nullptr);
        gst_webrtc_session_description_free(answer);
    } else if (type == QLatin1String("candidate")) {
        g_signal_emit_by_name(webrtc, "add-ice-candidate", message.value("label").toInt(),
                              message.value("candidate").toString().toUtf8().constData());
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    GstElement* pipeline = lc::bench::launchPlainPipeline(
        argc, argv,
        "webrtcbin name=send bundle-policy=max-bundle ximagesrc use-damage=false show-pointer=false "
        "! videoconvert ! queue ! x264enc tune=zerolatency speed-preset=veryfast key-int-max=30 bitrate=8000 "
        "! video/x-h264,profile=constrained-baseline ! rtph264pay config-interval=-1 pt=96 "
        "! application/x-rtp,media=video,encoding-name=H264,payload=96 ! send.");
    if (!pipeline)
        return 1;
    webrtc = gst_bin_get_by_name(GST_BIN(pipeline), "send");
    g_signal_connect(webrtc, "on-negotiation-needed", G_CALLBACK(negotiationNeeded), nullptr);
    g_signal_connect(webrtc, "on-ice-candidate", G_CALLBACK(iceCandidate), nullptr);

    channel = new QTcpSocket(&app);
    QByteArray pending;
    QObject::connect(channel, &QTcpSocket::readyRead, [&pending] {
        pending += channel->readAll();
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1))
            take(QJsonDocument::fromJson(pending.left(end)).object());
    });
    QObject::connect(channel, &QTcpSocket::disconnected, &app, &QCoreApplication::quit);
    QObject::connect(channel, &QTcpSocket::connected, [pipeline] { gst_element_set_state(pipeline, GST_STATE_PLAYING); });
    channel->connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(QByteArray(argv[1]).toUInt()));
    const int status = app.exec();
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(webrtc);
    gst_object_unref(pipeline);
    return status;
}
