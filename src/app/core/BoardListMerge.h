#pragma once

// How the board lists of the discovery and home pages take in what the network tells them: the boards a
// discovery reply names, a board Bonjour found, and the merge of one board into a list by address.

#include "app/core/Service.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace lc {

// The boards a discovery reply from `ip` names: the sender itself when the reply names it (listed with
// the sender's pair code), then the board a "hostInfo" form describes.
QList<Service> servicesFromDiscoveryReply(const QString& ip, const QByteArray& datagram);
// A board Bonjour found, named with the pair code of its address; an address without one (IPv6) still
// counts, with empty brackets.
Service bonjourBoard(const Service& found);

// Every entry of the service's address takes its name; a new address is appended.
struct ServiceMerge {
    bool appended = false;
    bool renamed = false;
    bool changed() const { return appended || renamed; }
};
ServiceMerge mergeService(QList<Service>& list, const Service& service);

} // namespace lc
