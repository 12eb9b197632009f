#pragma once

// Addresses the board hands us (screenshots, previews) are fetched only over http or https: a board must
// never make this computer read a local file or another scheme of its choosing. And never for longer
// than the transfer time-out, so that a board that stops answering cannot leave a request open.

#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace lc {

inline constexpr std::chrono::milliseconds kBoardTransferTimeout{15000};

// The address when it is an http or https URL with a host; nothing (logged) otherwise.
std::optional<QUrl> boardResourceUrl(const QString& text);
// A request for it with the transfer time-out and no redirect to a less safe scheme.
QNetworkRequest boardResourceRequest(const QUrl& url);
// Tests shorten the time-out; a zero duration restores it.
void setBoardTransferTimeout(std::chrono::milliseconds timeout);

} // namespace lc
