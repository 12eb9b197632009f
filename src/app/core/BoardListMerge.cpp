#include "app/core/BoardListMerge.h"

#include "app/core/PairCode.h"
#include "app/core/ReplyParsers.h"

namespace lc {

namespace {

QString withPairCode(const QString& name, const QString& pairCode)
{
    return name + QStringLiteral(" (") + pairCode + QStringLiteral(")");
}

} // namespace

QList<Service> servicesFromDiscoveryReply(const QString& ip, const QByteArray& datagram)
{
    QList<Service> found;
    const QString text = replyText(datagram);
    const DiscoveryDeviceName reply = getDiscoveryDeviceName(text);
    const QString pairCode = pairCodeFromIP(ip);
    if (!reply.name.isEmpty() && !pairCode.isEmpty())
        found.append(Service{withPairCode(reply.name, pairCode), ip, reply.uid});
    if (const std::optional<HostInfo> host = parseHostInfo(text))
        found.append(Service{host->displayName, host->address, host->uid});
    return found;
}

Service bonjourBoard(const Service& found)
{
    const QString ip = found.ip.value_or(QString());
    return Service{withPairCode(found.name.value_or(QString()), pairCodeFromIP(ip)), found.ip, found.uid};
}

ServiceMerge mergeService(QList<Service>& list, const Service& service)
{
    ServiceMerge merge;
    bool matched = false;
    for (Service& entry : list) {
        if (entry.ip != service.ip)
            continue;
        matched = true;
        if (entry.name != service.name) {
            entry.name = service.name;
            merge.renamed = true;
        }
    }
    if (!matched) {
        list.append(service);
        merge.appended = true;
    }
    return merge;
}

} // namespace lc
