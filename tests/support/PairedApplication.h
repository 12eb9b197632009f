#pragma once

// The shipped executable as the end-to-end tests start it: a profile past its first start (the documents
// answered, the first tutorials seen), and a pairing with a fake board on loopback made from the discovery
// page as a user makes it, the board's pairing code typed into its field and Return.

#include "RealApplication.h"

#include <QJsonObject>
#include <QPoint>

namespace lc::test {

class FakeBoard;

class PairedApplication : public RealApplication {
public:
    // The discovery page's pairing-code field, in its window at scale 1.
    static constexpr QPoint kPairingCodeField{150, 205};

    // What a profile that has answered the documents and seen the discovery and home tutorials holds.
    static QJsonObject answeredProfile();
    // The settings of such a profile for `board`'s control port, with no STUN server; `more` adds keys or
    // replaces them.
    static QByteArray settings(const FakeBoard& board, const QJsonObject& more = {});

    // Starts the program in `home` with `launch` (settings(board), say), to be paired with `board`.
    PairedApplication(const QString& home, const FakeBoard& board, Launch launch);

    // The main window (X id) once the program has shown it, empty after 30 s.
    QString mainWindow() const;
    // The same, moved to the screen's top left corner: the points other windows are clicked at are
    // measured there, and the middle of the desktop stays clear for what a cast shows.
    QString mainWindowInCorner() const;

    // Types the board's pairing code into the discovery page of `window` (at `scale`) and presses Return.
    bool enterPairingCode(const QString& window, int scale = 1) const;
    // Pairs from the discovery page and waits for the home page: true once it is shown for the
    // `round`th time in this run.
    bool pair(const QString& window, int round = 1);
    // The whole way to the board as the end-to-end tests take it: waits for the discovery page, moves the
    // main window to the corner (mainWindowInCorner), pairs by code and waits for the home page. The main
    // window's id, or empty with the step that failed written to the test's log.
    QString pairedMainWindow();
    // How often the home page was shown in this run.
    qsizetype homePagesShown();

private:
    const FakeBoard& board_;
};

} // namespace lc::test
