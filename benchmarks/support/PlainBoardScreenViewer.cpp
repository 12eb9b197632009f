// The board-view benchmark's reference: the plainest viewer of the board's screen a program can be, a
// WebSocket to the board's screen port whose binary messages (H.264 access units) go into
// appsrc ! h264parse ! avdec_h264 ! videoconvert ! ximagesink. Started as its own process, so that its
// time to the first picture counts GStreamer's start as the program's first board view counts its own.
// It opens the board's screen at once. When the board closes the socket the pipeline is torn down, its
// window with it, and "closed" is written on standard output. Each line read on standard input opens the
// screen again in the same process, as a later board view does: "opening NS" is written, NS being the
// steady clock's count (CLOCK_MONOTONIC, in nanoseconds) just before the new pipeline was built. The end
// of standard input ends the program.
// Usage: plain-board-screen-viewer PORT

#include "support/PlainPipeline.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QUrl>
#include <QWebSocket>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

constexpr const char* kDescription = "appsrc name=board is-live=true format=time "
                                     "caps=video/x-h264,stream-format=byte-stream,alignment=au "
                                     "! h264parse ! avdec_h264 ! videoconvert ! ximagesink sync=false";

// One opening of the board's screen: its pipeline and its socket, from the pipeline's start to the close.
class Opening {
public:
    Opening(GstElement* pipeline, const QUrl& url) : pipeline_(pipeline)
    {
        source_ = gst_bin_get_by_name(GST_BIN(pipeline_), "board");
        gst_element_set_state(pipeline_, GST_STATE_PLAYING);
        QObject::connect(&socket_, &QWebSocket::binaryMessageReceived, [this](const QByteArray& unit) {
            GstBuffer* buffer = gst_buffer_new_memdup(unit.constData(), static_cast<gsize>(unit.size()));
            gst_app_src_push_buffer(GST_APP_SRC(source_), buffer);
        });
        socket_.open(url);
    }
    ~Opening()
    {
        socket_.disconnect();
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(source_);
        gst_object_unref(pipeline_);
    }
    Opening(const Opening&) = delete;
    Opening& operator=(const Opening&) = delete;

    QWebSocket& socket() { return socket_; }

private:
    GstElement* pipeline_;
    GstElement* source_ = nullptr;
    QWebSocket socket_;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    GstElement* pipeline = lc::bench::launchPlainPipeline(argc, argv, kDescription);
    if (!pipeline)
        return 1;
    const QUrl url(QStringLiteral("ws://127.0.0.1:%1/").arg(QString::fromLatin1(argv[1])));
    std::unique_ptr<Opening> opening;
    const auto open = [&](GstElement* made) {
        opening = std::make_unique<Opening>(made, url);
        QObject::connect(&opening->socket(), &QWebSocket::disconnected, &app, [&] {
            // Torn down after the socket's own signal has returned.
            QMetaObject::invokeMethod(
                &app,
                [&] {
                    opening.reset();
                    std::printf("closed\n");
                    std::fflush(stdout);
                },
                Qt::QueuedConnection);
        });
    };
    open(pipeline);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char line[64];
        const ssize_t read = ::read(STDIN_FILENO, line, sizeof line);
        if (read <= 0) {
            app.quit();
            return;
        }
        if (opening)
            return;
        const auto start = std::chrono::steady_clock::now();
        GstElement* made = lc::bench::launchPlainPipeline(argc, argv, kDescription);
        if (!made) {
            app.exit(1);
            return;
        }
        open(made);
        std::printf("opening %lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                               start.time_since_epoch())
                                                               .count()));
        std::fflush(stdout);
    });
    const int status = app.exec();
    opening.reset();
    return status;
}
