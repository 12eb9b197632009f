#include "platform/network/MediaStreamSocket.h"

#include <gtest/gtest.h>

#include <atomic>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lc {
namespace {

// A board that takes the connection and then reads nothing.
class DeafBoard {
public:
    DeafBoard()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int small = 4096;
        ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(listener_, 1);
        socklen_t length = sizeof(address);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~DeafBoard()
    {
        if (accepted_ >= 0)
            ::close(accepted_);
        ::close(listener_);
    }
    quint16 port() const { return port_; }
    // Takes the connection and resets it at once, as a board that ends the stream does.
    void acceptAndReset()
    {
        accepted_ = ::accept(listener_, nullptr, nullptr);
        const linger reset{1, 0};
        ::setsockopt(accepted_, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
        ::close(accepted_);
        accepted_ = -1;
    }

private:
    int listener_ = -1;
    int accepted_ = -1;
    quint16 port_ = 0;
};

TEST(MediaStreamSocket, AWriteToABoardThatReadsNothingGivesUpAndClosesTheSocket)
{
    DeafBoard board;
    MediaStreamSocket socket;
    socket.setWriteTimeout(std::chrono::milliseconds(200));
    socket.connect(QStringLiteral("127.0.0.1"), board.port(), std::chrono::milliseconds(5000), {});
    ASSERT_EQ(socket.waitForOutcome(), MediaStreamSocket::State::connected);
    const QByteArray chunk(1 << 20, 'v');
    bool failed = false;
    // Far more than any socket buffer holds: one of these writes must end in the time-out.
    for (int i = 0; i < 256 && !failed; ++i)
        failed = !socket.write(chunk);
    EXPECT_TRUE(failed);
    EXPECT_EQ(socket.state(), MediaStreamSocket::State::closed);
    EXPECT_FALSE(socket.write(QByteArray("after", 5)));
}

// The owner hears once that the board went away, whether it reset the stream or stopped reading it,
// and never about a close of its own.
TEST(MediaStreamSocket, TheOwnerHearsOnceThatTheBoardWentAwayNeverAboutItsOwnClose)
{
    enum class Way { boardResets, boardReadsNothing, ownClose };
    struct Row {
        const char* name;
        Way way;
        int lost;
    };
    for (const Row& row : {Row{"the board resets the stream", Way::boardResets, 1},
                           Row{"the board reads nothing", Way::boardReadsNothing, 1},
                           Row{"closed here", Way::ownClose, 0}}) {
        SCOPED_TRACE(row.name);
        DeafBoard board;
        MediaStreamSocket socket;
        std::atomic<int> lost{0};
        socket.setWriteTimeout(std::chrono::milliseconds(200));
        socket.setLostHandler([&lost] { ++lost; });
        socket.connect(QStringLiteral("127.0.0.1"), board.port(), std::chrono::milliseconds(5000), {});
        ASSERT_EQ(socket.waitForOutcome(), MediaStreamSocket::State::connected);
        if (row.way == Way::boardResets)
            board.acceptAndReset();
        else if (row.way == Way::ownClose)
            socket.close();
        const QByteArray chunk(1 << 20, 'v');
        int failures = 0;
        for (int i = 0; i < 64; ++i)
            failures += socket.write(chunk) ? 0 : 1;
        EXPECT_GT(failures, 0);
        EXPECT_EQ(socket.state(), MediaStreamSocket::State::closed);
        EXPECT_EQ(lost.load(), row.lost);
    }
}

} // namespace
} // namespace lc
