#pragma once

// Asks one board into test mode on its test port, as the first and the last page of the network test
// do: a UDP client of its own (made after a delay), the "start" command after another delay ("stop"
// first where the page asks for it), then at most 5 s for the board's answer. The answer is reported
// once: ready, in use, another action, or none in time. Datagrams that are no answer of the test change
// nothing. Main thread.

#include "app/nettest/LCUDPClient.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace lc {

class TestModeHandshake : public QObject, public LCUDPClientDelegate {
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 5000;

    enum class Outcome { ready, inUse, otherAnswer, noAnswer };
    struct Timing {
        int clientDelayMs = 0;
        int startDelayMs = 0;
        // The board is told "stop" just before "start", ending a test it may still be in.
        bool stopFirst = false;
    };

    explicit TestModeHandshake(QObject* parent = nullptr);
    ~TestModeHandshake() override;

    // Starts asking the board at `address` (a dotted IPv4 address); `done` hears the outcome once, with
    // the client already closed. A handshake under way is cancelled first.
    void start(const QString& address, Timing timing, std::function<void(Outcome)> done);
    // Ends the handshake under way, if any: its client closes and nothing is reported.
    void cancel();
    // From start() until the outcome is reported or the handshake is cancelled.
    bool isRunning() const { return static_cast<bool>(done_); }

    void receiveData(const QByteArray& data, const UdpEndpoint& endpoint) override;

private:
    void sendStart();
    void finish(Outcome outcome);

    QString address_;
    Timing timing_;
    std::function<void(Outcome)> done_;
    std::unique_ptr<LCUDPClient> client_;
    QTimer clientTimer_;
    QTimer startTimer_;
    QTimer timeoutTimer_;
};

} // namespace lc
