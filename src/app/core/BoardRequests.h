#pragma once

// Addresses the board hands us (shared files, thumbnails, screenshots, previews) are fetched only over
// http or https: a board must never make this computer read a local file or another scheme of its
// choosing. Their host is an IP address: a name the board gives never makes this computer ask a name
// server. They lead only to the board this computer is connected to (a cast request's preview also to
// the client that asked): never to a service of this computer or another address the board chose, and a
// redirect only to the same computers. What is read into memory has a limit, and nothing is fetched for
// longer than the transfer time-out, so that a server that stops answering cannot leave a request open.

#include <QHostAddress>
#include <QList>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;

namespace lc {

inline constexpr std::chrono::milliseconds kBoardTransferTimeout{15000};
// What a picture read whole into memory may weigh: a thumbnail or a cast request's preview.
inline constexpr qint64 kBoardThumbnailBytes = 8 * 1024 * 1024;
// A screenshot of the board's screen: a 4K picture as PNG, uncompressible at worst (3840 x 2160 x 4).
inline constexpr qint64 kBoardScreenshotBytes = 48 * 1024 * 1024;

// The computers a board's address may lead to.
class BoardHosts {
public:
    // No computer at all.
    BoardHosts() = default;
    // The board of the session (the state store's hostIP; main thread). None before any connection.
    static BoardHosts connectedBoard();
    // The board at `board` (the network test's choice).
    explicit BoardHosts(const QHostAddress& board);

    // Also the computer at `peer` (a client of the board, as the board relayed its address), when it is
    // an ordinary address of another computer: never loopback, link-local, multicast or broadcast, and
    // never one of this computer's own.
    BoardHosts withPeer(const QString& peer) const;

    // Whether `url`'s host is one of these computers.
    bool allows(const QUrl& url) const;
    bool isEmpty() const { return hosts_.isEmpty(); }

private:
    QList<QHostAddress> hosts_;
};

// The address when it is an http or https URL whose host is the IP address of one of `hosts`; nothing
// (logged) otherwise. The text is kept as the board encoded it ("%20", "%2F", "+" stay as they are).
std::optional<QUrl> boardResourceUrl(const QString& text, const BoardHosts& hosts);
// The address when it is an http or https URL with a host, a name or an IP address: for the update
// service, which the user or the installation configures; nothing (logged) otherwise.
std::optional<QUrl> webResourceUrl(const QString& text);
// A request for it with the transfer time-out and no redirect to a less safe scheme.
QNetworkRequest boardResourceRequest(const QUrl& url);
// Starts a GET with `request` (boardResourceRequest of an address that boardResourceUrl let through). A
// redirect is followed only to http or https on one of `hosts`; any other is refused and the reply ends
// with an error. With `maxBytes` above 0, that is the most that is read: an answer that says or turns out
// to be larger is aborted (the reply ends with OperationCanceledError), one of exactly `maxBytes` is not.
// The reply belongs to `network`'s thread.
QNetworkReply* getFromBoard(QNetworkAccessManager& network, QNetworkRequest request, const BoardHosts& hosts,
                            qint64 maxBytes);
// Whether getFromBoard refused `reply` as too large. A short answer can end before the refusal aborts
// it, and then ends without an error but with nothing to read: what it held is no answer.
bool passedLimit(const QNetworkReply& reply);
// What writeReplyToFile made of the bytes an answer had ready.
enum class ReplyWrite { written, tooLarge, writeFailed };
// Moves what `reply` has ready into `file`, in pieces of at most `pieceBytes`, adding each piece written
// to `written`. `maxBytes` is the most that is written in all, as with getFromBoard: the piece that would
// pass it is not written (tooLarge), and nothing is once the file has not taken a piece whole
// (writeFailed). On either the reply is aborted once the signal being handled has returned (the client
// does not expect it from inside); the caller says why, and reads nothing more of it.
ReplyWrite writeReplyToFile(QNetworkReply& reply, QIODevice& file, qint64 maxBytes, qint64& written,
                            qint64 pieceBytes = 1024 * 1024);
// Tests shorten the time-out; a zero duration restores it.
void setBoardTransferTimeout(std::chrono::milliseconds timeout);

} // namespace lc
