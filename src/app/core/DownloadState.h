#pragma once

// The state of one shared-file download. completed, failed and cancelled are terminal.

#include <QString>
#include <QUrl>

namespace lc {

struct DownloadError {
    QString domain;
    qint64 code = 0;
    QString description;

    bool operator==(const DownloadError&) const = default;
};

class DownloadState {
public:
    enum class Kind { idle, downloading, completed, failed, cancelled };

    DownloadState() = default;
    static DownloadState idle() { return DownloadState(Kind::idle); }
    static DownloadState downloading() { return DownloadState(Kind::downloading); }
    static DownloadState completed(QUrl localURL)
    {
        DownloadState state(Kind::completed);
        state.localURL_ = std::move(localURL);
        return state;
    }
    static DownloadState failed(DownloadError error)
    {
        DownloadState state(Kind::failed);
        state.error_ = std::move(error);
        return state;
    }
    static DownloadState cancelled() { return DownloadState(Kind::cancelled); }

    Kind kind() const { return kind_; }
    bool isTerminal() const { return kind_ == Kind::completed || kind_ == Kind::failed || kind_ == Kind::cancelled; }
    // Set only for completed.
    const QUrl& localURL() const { return localURL_; }
    // Set only for failed.
    const DownloadError& error() const { return error_; }

    bool operator==(const DownloadState&) const = default;

private:
    explicit DownloadState(Kind kind) : kind_(kind) {}

    Kind kind_ = Kind::idle;
    QUrl localURL_;
    DownloadError error_;
};

} // namespace lc
