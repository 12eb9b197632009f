#pragma once

// The end of a TCP connection that has just sent its last words (a WebSocket's close frame) while the peer
// may still be writing: closing a socket with unread bytes makes the system reset the connection, and a
// peer that has not yet read those last words then loses them with the reset. So the connection is shut
// for writing (the peer reads the last words, then the end of the stream), what the peer still sends is
// read and dropped up to kDrainBytes (never kept), and the descriptor is closed once the peer has closed
// its side too, or after `limit`: a peer that goes on sending gets its reset only then.

#include <QObject>
#include <QTimer>

#include <chrono>

class QSocketNotifier;

namespace lc {

class LingeringClose : public QObject {
    Q_OBJECT
public:
    // What is read and dropped before reading stops (a closing peer answers with a few bytes, not more).
    static constexpr qint64 kDrainBytes = 64 * 1024;

    // Takes `descriptor` (a connected TCP socket of its own, for example a duplicate) and closes it in time.
    // Lives on the thread that makes it, whose event loop must run; the application object ends it at the
    // latest.
    static void start(int descriptor, std::chrono::milliseconds limit);

    ~LingeringClose() override;

private:
    LingeringClose(int descriptor, std::chrono::milliseconds limit);
    void readAndDrop();
    void finish();
    void closeDescriptor();

    int descriptor_;
    QSocketNotifier* readable_ = nullptr;
    qint64 dropped_ = 0;
    // Real time, whatever clock the program's own time-outs follow: it bounds what the system holds.
    QTimer limit_;
};

} // namespace lc
