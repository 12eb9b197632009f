// The board-view benchmark's reference: the plainest viewer of the board's screen a program can be, a
// WebSocket to the board's screen port whose binary messages (H.264 access units) go into
// appsrc ! h264parse ! avdec_h264 ! videoconvert ! ximagesink. Started as its own process, so that its
// time to the first picture counts GStreamer's start as the program's first board view counts its own.
// Usage: plain-board-screen-viewer PORT

#include "support/PlainPipeline.h"

#include <QCoreApplication>
#include <QUrl>
#include <QWebSocket>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>


int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    GstElement* pipeline = lc::bench::launchPlainPipeline(
        argc, argv,
        "appsrc name=board is-live=true format=time "
        "caps=video/x-h264,stream-format=byte-stream,alignment=au "
        "! h264parse ! avdec_h264 ! videoconvert ! ximagesink sync=false");
    if (!pipeline)
        return 1;
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "board");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);

    QWebSocket socket;
    QObject::connect(&socket, &QWebSocket::binaryMessageReceived, [source](const QByteArray& unit) {
        GstBuffer* buffer = gst_buffer_new_memdup(unit.constData(), static_cast<gsize>(unit.size()));
        gst_app_src_push_buffer(GST_APP_SRC(source), buffer);
    });
    QObject::connect(&socket, &QWebSocket::disconnected, &app, &QCoreApplication::quit);
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(QString::fromLatin1(argv[1]))));
    const int status = app.exec();
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(source);
    gst_object_unref(pipeline);
    return status;
}
