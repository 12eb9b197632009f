// lumacaster2-test-channel-exit: a program that ends while its control channel is at work, as a test
// program or the application does when its run is over. It connects the shared session to a fake board
// on loopback, brings the channel to the state its argument names, and returns from main at once. After
// the application object is gone it reports whether the connection's thread and its socket went with it
// and exits 0 only then; a crash of the ending shows as a signal.
//   closing     connected, a burst of lines queued, and the board left just before the end
//   connected   connected and nothing done: the end itself must close the channel
//   connecting  the attempt handed to the connection's thread just before the end

#include "ChannelWaits.h"
#include "FakeBoard.h"
#include "ProcessResources.h"
#include "TestUtil.h"

#include "app/channel/SocketManager.h"

#include <QApplication>
#include <QJsonObject>

#include <cstdio>
#include <cstring>

namespace {

using namespace lc;

// Lines of a burst: enough that the close waits behind writes on the write queue.
constexpr int kBurstLines = 200;

bool bringTo(const char* state, test::FakeBoard& board)
{
    SocketManager& session = SocketManager::shared();
    session.advance(ConnectionEvent::attemptWanted);
    session.connectTo(QStringLiteral("127.0.0.1"), board.port(), QStringLiteral("Board Sim"));
    if (std::strcmp(state, "connecting") == 0)
        return true;
    if (!test::waitForOpenConnection() || !board.waitForClient())
        return false;
    if (std::strcmp(state, "connected") == 0)
        return true;
    if (std::strcmp(state, "closing") != 0)
        return false;
    for (int line = 0; line < kBurstLines; ++line)
        session.send(QJsonObject{{"type", "client"}, {"n", line}, {"note", QString(512, QLatin1Char('n'))}});
    session.leaveBoard();
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s closing|connected|connecting\n", argv[0]);
        return 2;
    }
    quint16 port = 0;
    {
        QApplication app(argc, argv);
        test::FakeBoard board;
        if (!board.listen()) {
            std::printf("no board\n");
            return 1;
        }
        port = board.port();
        if (!bringTo(argv[1], board)) {
            std::printf("the channel did not reach \"%s\"\n", argv[1]);
            return 1;
        }
        std::printf("ending while %s\n", argv[1]);
        std::fflush(stdout);
    }
    // The thread was waited for: it is gone or past the start of its exit now, not later.
    const int threads = test::ProcessResources::runningThreadsNamed(QString::fromLatin1(SocketConnection::kQueueLabel));
    const int sockets = test::ProcessResources::connectionsTo(port);
    std::printf("after the application: %d connection threads, %d sockets to the board\n", threads, sockets);
    return threads == 0 && sockets == 0 ? 0 : 1;
}
