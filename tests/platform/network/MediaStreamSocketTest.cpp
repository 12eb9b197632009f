#include "platform/network/MediaStreamSocket.h"

#include <gtest/gtest.h>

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
    ~DeafBoard() { ::close(listener_); }
    quint16 port() const { return port_; }

private:
    int listener_ = -1;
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

} // namespace
} // namespace lc
