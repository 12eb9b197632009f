#pragma once

// What the control channel needs of the download manager: when the board is lost, running downloads are
// cancelled before the channel closes.

namespace lc {

class DownloadCanceller {
public:
    virtual ~DownloadCanceller() = default;
    // Cancels every running download; the channel ignores which ones.
    virtual void cancelAll() = 0;
};

} // namespace lc
