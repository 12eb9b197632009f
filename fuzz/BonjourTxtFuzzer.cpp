// A board announced with Bonjour, as the resolver reports it: any instance name, addresses and TXT strings
// give at most one board per address, with the "uid" entry as the only source of its id, and a board that
// goes away leaves nothing behind.

#include "FuzzSupport.h"

#include "app/channel/NsdManager.h"
#include "app/core/HomeManger.h"
#include "app/channel/BoardList.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/network/AvahiBonjourBrowser.h"
#include "platform/network/ScriptedBonjourBrowser.h"

#include <avahi-common/strlst.h>

#include <QStringDecoder>

using namespace lc;

namespace {

std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return decoder.hasError() ? std::nullopt : std::optional(text);
}

// The id a board announces: the first TXT string "uid=<value>" with a non-empty UTF-8 value.
std::optional<QString> announcedUid(const std::vector<QByteArray>& strings)
{
    for (const QByteArray& string : strings) {
        if (!string.startsWith("uid="))
            continue;
        const auto value = strictUtf8(string.mid(4));
        if (value && !value->isEmpty())
            return value;
    }
    return std::nullopt;
}

// The DNS wire form of a name: labels of at most 63 bytes, each after its length, then a zero.
bool isWireName(const QByteArray& data)
{
    qsizetype at = 0;
    while (at < data.size()) {
        const auto length = static_cast<quint8>(data[at]);
        if (length == 0)
            return at == data.size() - 1;
        if (length > 63 || at + 1 + length > data.size())
            return false;
        at += 1 + length;
    }
    return false;
}

ManualClock* manualClock()
{
    static ManualClock manual;
    return &manual;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quietLogs();
    fuzz::ensureApplication();
    Clock::setShared(manualClock());
    UserDefaults::resetShared(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<QByteArray> messages = fuzz::lengthPrefixedMessages(data, size);
    if (messages.size() < 2)
        return 0;
    // The instance name, its address, then one TXT string per message.
    const QString name = QString::fromUtf8(messages[0]);
    const QString ip = QString::fromUtf8(messages[1]);
    const std::vector<QByteArray> strings(messages.begin() + 2, messages.end());

    AvahiStringList* list = nullptr;
    for (const QByteArray& string : strings)
        list = avahi_string_list_add_arbitrary(list, reinterpret_cast<const uint8_t*>(string.constData()),
                                               static_cast<size_t>(string.size()));
    list = avahi_string_list_reverse(list);
    BonjourResolution resolution;
    resolution.addresses = QStringList{ip};
    resolution.port = 8888;
    resolution.hasTxt = list != nullptr;
    resolution.txt = AvahiBonjourBrowser::txtEntries(list);
    avahi_string_list_free(list);
    LC_FUZZ_EXPECT(resolution.txt.size() == strings.size(), QStringLiteral("TXT strings lost"));

    HomeManger::shared().discoveryListArray.clear();
    NsdManager::resetShared();
    NsdManager& nsd = NsdManager::shared();
    auto owned = std::make_unique<ScriptedBonjourBrowser>();
    ScriptedBonjourBrowser* browser = owned.get();
    nsd.setBrowser(std::move(owned));
    nsd.setConnectionAttempt({[] { return false; }, [] {}});
    {
        BoardList discovery;
        std::vector<Service> found;
        nsd.serviceCallback = [&](const Service& service) {
            found.push_back(service);
            discovery.bonjourServiceFound(service);
        };
        nsd.serviceRemoveCallback = [&](const Device& device) { discovery.bonjourServiceRemoved(device); };

        const BonjourInstance instance{name, QString::fromLatin1(NsdManager::kBoardServiceType), QStringLiteral("local"), 1, 0};
        nsd.startBrowsing(false);
        browser->setResolution(name, resolution);
        browser->announce(instance);
        fuzz::drainMainQueue();

        LC_FUZZ_EXPECT(found.size() == 1, QStringLiteral("%1 boards from one resolution").arg(found.size()));
        LC_FUZZ_EXPECT(found.front().uid == announcedUid(strings),
                       QStringLiteral("id %1 where the TXT record says %2")
                           .arg(found.front().uid.value_or(QStringLiteral("(none)")),
                                announcedUid(strings).value_or(QStringLiteral("(none)"))));
        LC_FUZZ_EXPECT(nsd.devices().size() == 1, QStringLiteral("devices"));
        LC_FUZZ_EXPECT(HomeManger::shared().discoveryListArray.size() == 1, QStringLiteral("board list"));

        browser->withdraw(instance);
        fuzz::drainMainQueue();
        LC_FUZZ_EXPECT(nsd.devices().isEmpty() && nsd.services().empty(), QStringLiteral("a withdrawn board stayed"));
        LC_FUZZ_EXPECT(HomeManger::shared().discoveryListArray.isEmpty(), QStringLiteral("a withdrawn board is still listed"));
        // Seen again, then browsing stops: the record of the board is handed back for checking (Avahi names
        // are 1 to 63 bytes).
        browser->announce(instance);
        fuzz::drainMainQueue();
        nsd.stop();
        LC_FUZZ_EXPECT(!browser->reconfirmedRecords().empty(), QStringLiteral("no record to reconfirm"));
        if (!name.isEmpty() && name.toUtf8().size() <= 63) {
            for (const BonjourRecordCheck& record : browser->reconfirmedRecords())
                LC_FUZZ_EXPECT(isWireName(record.data), QStringLiteral("record data is not a DNS name"));
        }
        LC_FUZZ_EXPECT(manualClock()->pendingTimers() == 0, QStringLiteral("a resolve timer outlived its resolution"));
    }
    NsdManager::resetShared();
    fuzz::drainMainQueue();
    return 0;
}
