#pragma once

// Addresses the board hands us (screenshots, previews) are fetched only over http or https: a board must
// never make this computer read a local file or another scheme of its choosing. Their host is an IP
// address: a name the board gives never makes this computer ask a name server. And nothing is fetched
// for longer than the transfer time-out, so that a server that stops answering cannot leave a request open.

#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace lc {

inline constexpr std::chrono::milliseconds kBoardTransferTimeout{15000};

// The address when it is an http or https URL whose host is an IP address; nothing (logged) otherwise.
std::optional<QUrl> boardResourceUrl(const QString& text);
// The address when it is an http or https URL with a host, a name or an IP address: for the update
// service, which the user or the installation configures; nothing (logged) otherwise.
std::optional<QUrl> webResourceUrl(const QString& text);
// A request for it with the transfer time-out and no redirect to a less safe scheme.
QNetworkRequest boardResourceRequest(const QUrl& url);
// Tests shorten the time-out; a zero duration restores it.
void setBoardTransferTimeout(std::chrono::milliseconds timeout);

} // namespace lc
