// A whole session with a board as the real control channel lives it: a loopback connection whose board
// side writes what the input says, cut into the pieces the input chooses, while time passes and the user
// acts in between. Framing, the dispatcher with every message handler, and the connection's state machine
// run as in the program. Whatever the board sends, the session never leaves the main thread, never stores
// capture values the encoders cannot use, and once it is disconnected and gone leaves no timer, socket or
// thread behind.
//
// The input is a list of steps, each one byte of kind and its arguments:
//   0 bytes    u16 length (little-endian), then the bytes the board writes
//   1 time     u8 n: the clock moves n quarter-seconds, one second at a time
//   2 user     u8 what: a window or the user acts (settle the attempt, password sheet, reconnect, leave, ...)
//   3 board    u8 how: the board closes (even) or resets (odd) its side

#include "FuzzSupport.h"

#include "app/channel/IncomingServices.h"
#include "app/channel/MessagePeek.h"
#include "app/channel/SocketManager.h"
#include "app/core/CaptureSettings.h"
#include "app/core/HomeManger.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <cmath>

using namespace lc;

namespace {

ManualClock& manualClock()
{
    static ManualClock clock;
    return clock;
}

int entriesIn(const char* folder)
{
    return static_cast<int>(QDir(QString::fromLatin1(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

// Sockets, timers and wake-up descriptors, the kinds a session makes. The fuzzer and the sanitizers open
// pipes and /dev/null of their own while they check for leaks; those are not counted.
int sessionDescriptors()
{
    int count = 0;
    const QDir folder(QStringLiteral("/proc/self/fd"));
    for (const QString& entry : folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        const QString target = QFile::symLinkTarget(folder.filePath(entry));
        if (target.contains(QLatin1String("socket:")) || target.contains(QLatin1String("anon_inode:")))
            ++count;
    }
    return count;
}

// What each open descriptor is, for the report of one left open.
QString descriptorList()
{
    QStringList found;
    const QDir folder(QStringLiteral("/proc/self/fd"));
    for (const QString& entry : folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
        found << entry + QLatin1Char('=') + QFile::symLinkTarget(folder.filePath(entry));
    return found.join(QLatin1Char(' '));
}

// What the encoders and the capture size can be given: a positive, finite scale that keeps a frame
// well within 32 bits, a frame rate the capture can keep and positive bitrates.
void checkCaptureParameters(const CaptureParameters& wanted)
{
    LC_FUZZ_EXPECT(std::isfinite(wanted.scale) && wanted.scale > 0 && wanted.scale <= kMaximumCaptureScale,
                   QStringLiteral("capture scale %1 stored").arg(wanted.scale));
    LC_FUZZ_EXPECT(wanted.fps >= 1 && wanted.fps <= kMaximumCaptureFPS, QStringLiteral("frame rate %1 stored").arg(wanted.fps));
    LC_FUZZ_EXPECT(wanted.maximumBitrate >= 1 && wanted.minimumBitrate >= 1,
                   QStringLiteral("bitrates %1..%2 stored").arg(wanted.minimumBitrate).arg(wanted.maximumBitrate));
}

class Board {
public:
    explicit Board(SocketManager& session) : session_(session) {}

    // The newest connection the session opened, once the server has it.
    QTcpSocket* socket()
    {
        while (QTcpSocket* next = fuzz::loopbackServer().nextPendingConnection()) {
            next->setParent(&owner_);
            // What the session writes (hi, clientInfo, ...) is read and forgotten.
            QObject::connect(next, &QTcpSocket::readyRead, next, [next] { next->readAll(); });
            socket_ = next;
            written_ = 0;
        }
        return socket_;
    }

    void write(const QByteArray& bytes)
    {
        QTcpSocket* board = socket();
        if (!board || board->state() != QAbstractSocket::ConnectedState || bytes.isEmpty())
            return;
        board->write(bytes);
        written_ += static_cast<quint64>(bytes.size());
        // Until the session has framed every byte (and queued every line), or has let the connection go.
        const auto reading = session_.client();
        fuzz::turnUntil([&] {
            return session_.receivedBytes() >= written_ || session_.client() != reading || !reading
                || board->state() != QAbstractSocket::ConnectedState;
        });
    }

    void close(bool reset)
    {
        if (QTcpSocket* board = socket()) {
            if (reset)
                board->abort();
            else
                board->disconnectFromHost();
        }
        fuzz::drainMainQueue();
    }

private:
    SocketManager& session_;
    QObject owner_;
    QPointer<QTcpSocket> socket_;
    quint64 written_ = 0;
};

void connect(SocketManager& session, Board& board)
{
    session.advance(ConnectionEvent::attemptWanted);
    session.connectTo(QStringLiteral("127.0.0.1"), fuzz::loopbackServer().serverPort(), QStringLiteral("Fuzz Board"));
    fuzz::turnUntil([&] { return session.connectionStep() != ConnectionStep::connecting && board.socket(); });
}

void userActs(SocketManager& session, Board& board, uint8_t what)
{
    switch (what % 10) {
    case 0: session.advance(ConnectionEvent::attemptSettled); break;
    case 1: session.advance(ConnectionEvent::passwordSheetShown); break;
    case 2:
        session.sendConnectPassword(QStringLiteral("4711"));
        session.advance(ConnectionEvent::passwordSheetClosed);
        break;
    case 3: session.advance(ConnectionEvent::autoReconnectBegan); break;
    case 4: session.advance(ConnectionEvent::autoReconnectEnded); break;
    case 5: session.advance(ConnectionEvent::autoReconnectReported); break;
    case 6: session.sendClientInfo(); break;
    case 7: session.leaveBoard(); break;
    case 8: session.disconnect(); break;
    case 9: connect(session, board); break;
    }
    fuzz::drainMainQueue();
}

// The windows' copy of each line the board writes, where the quick reader takes it, is the very map the
// full JSON reader makes of it.
void checkFlatObjects(const QByteArray& bytes)
{
    for (const QByteArray& line : bytes.split('\n')) {
        const auto quick = MessagePeek::flatObject(line);
        if (!quick)
            continue;
        const QVariantMap full = QJsonDocument::fromJson(line).object().toVariantMap();
        bool same = quick->keys() == full.keys();
        for (auto it = full.cbegin(); same && it != full.cend(); ++it)
            same = quick->value(it.key()).metaType() == it.value().metaType() && quick->value(it.key()) == it.value();
        LC_FUZZ_EXPECT(same, QString::fromLatin1(line.toPercentEncoding()));
    }
}

void passTime(uint8_t quarters)
{
    const Duration total(250 * static_cast<int>(quarters));
    for (Duration done{0}; done < total;) {
        const Duration step = std::min(Duration(1000), total - done);
        manualClock().advance(step);
        done += step;
        fuzz::drainMainQueue();
    }
}

void checkConsistent(SocketManager& session)
{
    const ConnectionStep step = session.connectionStep();
    const bool linked = step != ConnectionStep::disconnected && step != ConnectionStep::reconnecting;
    if (linked)
        LC_FUZZ_EXPECT(session.client() != nullptr, QStringLiteral("%1 without a connection").arg(describe(step)));
}

struct Baseline {
    int threads = 0;
    int descriptors = 0;
};

Baseline& baseline()
{
    static Baseline taken;
    return taken;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quietLogs();
    fuzz::ensureApplication();
    MainQueue::setThreadAssertionsFatal(true);
    Clock::setShared(&manualClock());
    UserDefaults::resetShared(true);
    fuzz::loopbackServer();
    return 0;
}

namespace {

void playSession(const uint8_t* data, size_t size)
{
    HomeManger::resetShared();
    resetCaptureSettings();
    {
        auto session = std::make_unique<SocketManager>();
        IncomingServices application = IncomingServices::applicationDefaults();
        const auto store = application.setCaptureParameters;
        application.setCaptureParameters = [store](const CaptureParameters& wanted) {
            checkCaptureParameters(wanted);
            store(wanted);
        };
        application.showPasswordSheet = [&session] { session->advance(ConnectionEvent::passwordSheetShown); };
        application.checkMatchCode = [&session](qint64) { session->disconnect(); };
        session->setApplicationServices(application);

        // As the discovery page does: an admitted attempt is settled on the next turn.
        SocketManager* settling = session.get();
        const auto token = NotificationCenter::defaultCenter().addObserver(
            settling, QString::fromLatin1(SocketManager::kSocketConnected), [settling](const Notification&) {
                MainQueue::async([settling] { settling->advance(ConnectionEvent::attemptSettled); });
            });

        Board board(*session);
        connect(*session, board);
        fuzz::InputReader input(data, size);
        while (!input.atEnd()) {
            switch (input.byte() % 4) {
            case 0: {
                const uint32_t length = input.byte() | (uint32_t(input.byte()) << 8);
                const QByteArray bytes = input.bytes(length);
                checkFlatObjects(bytes);
                board.write(bytes);
                break;
            }
            case 1: passTime(input.byte()); break;
            case 2: userActs(*session, board, input.byte()); break;
            case 3: board.close(input.byte() % 2); break;
            }
            checkConsistent(*session);
        }
        // The watches run out on whatever the board left, then the window gives the board up.
        passTime(4 * 30);
        checkConsistent(*session);
        session->leaveBoard();
        fuzz::drainMainQueue();
        const ConnectionStep step = session->connectionStep();
        LC_FUZZ_EXPECT(step == ConnectionStep::disconnected || step == ConnectionStep::reconnecting,
                       QStringLiteral("%1 after leaving the board").arg(describe(step)));
        LC_FUZZ_EXPECT(!session->client() && !session->isHandshakeTimerActive(), QStringLiteral("left a connection"));
        NotificationCenter::defaultCenter().removeObserver(token);
    }
    HomeManger::resetShared();
    fuzz::drainMainQueue();
    LC_FUZZ_EXPECT(manualClock().pendingTimers() == 0,
                   QStringLiteral("%1 timers left after the session").arg(manualClock().pendingTimers()));

}

bool withinLevel(const Baseline& level)
{
    return sessionDescriptors() <= level.descriptors && entriesIn("/proc/self/task") <= level.threads;
}

void expectWithinLevel(const Baseline& level, const char* when)
{
    // Sockets close and threads end a little after the objects go.
    fuzz::turnUntil([&] { return withinLevel(level); });
    LC_FUZZ_EXPECT(sessionDescriptors() <= level.descriptors,
                   QStringLiteral("%1 descriptors open, %2 %3: %4")
                       .arg(sessionDescriptors())
                       .arg(level.descriptors)
                       .arg(QLatin1String(when))
                       .arg(descriptorList()));
    LC_FUZZ_EXPECT(entriesIn("/proc/self/task") <= level.threads,
                   QStringLiteral("%1 threads, %2 %3").arg(entriesIn("/proc/self/task")).arg(level.threads).arg(QLatin1String(when)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    playSession(data, size);
    const Baseline now{entriesIn("/proc/self/task"), sessionDescriptors()};
    Baseline& level = baseline();
    if (level.threads == 0) {
        level = now;
        return 0;
    }
    fuzz::turnUntil([&] { return withinLevel(level); });
    if (withinLevel(level))
        return 0;
    // What an input uses for the first time may stay for the program's life (the HTTP access behind a
    // board's URL, name lookups). Played again, the same session must not need any more of it.
    const Baseline raised{std::max(level.threads, entriesIn("/proc/self/task")), std::max(level.descriptors, sessionDescriptors())};
    playSession(data, size);
    expectWithinLevel(raised, "after the same session once before");
    level = raised;
    return 0;
}
