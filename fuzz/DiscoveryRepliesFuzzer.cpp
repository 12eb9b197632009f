// The discovery page's board list as replies, Bonjour results and the filter reach it: whatever arrives,
// the list keeps one entry per address, each with a name, and the filtered rows come from the list.

#include "FuzzSupport.h"

#include "app/core/HomeManger.h"
#include "app/channel/BoardList.h"

#include "platform/foundation/UserDefaults.h"

#include <QHostAddress>
#include <QSet>

using namespace lc;

namespace {

QString address(fuzz::InputReader& reader)
{
    return QHostAddress(reader.u32()).toString();
}

void checkList(const BoardList& list)
{
    const QList<Service>& boards = HomeManger::shared().discoveryListArray;
    QSet<QString> addresses;
    for (const Service& board : boards) {
        LC_FUZZ_EXPECT(board.ip && board.name, QStringLiteral("a board without address or name"));
        LC_FUZZ_EXPECT(!addresses.contains(*board.ip), QStringLiteral("two rows for %1").arg(*board.ip));
        addresses.insert(*board.ip);
    }
    for (const Service& row : list.filterPeerListArray())
        LC_FUZZ_EXPECT(boards.contains(row), QStringLiteral("a filtered row that is not in the list"));
    for (int row = 0; row < list.numberOfRows(); ++row) {
        LC_FUZZ_EXPECT(list.serviceAt(row).has_value(), QStringLiteral("row %1 missing").arg(row));
        list.showsFavorite(row);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quietLogs();
    fuzz::ensureApplication();
    UserDefaults::resetShared(true);
    HomeManger& home = HomeManger::shared();
    for (const char* uid : {"abc123", "u-1", "u"}) {
        home.hostUID = QString::fromLatin1(uid);
        home.addFavorite();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HomeManger::shared().discoveryListArray.clear();
    {
        BoardList list;
        for (const QByteArray& message : fuzz::lengthPrefixedMessages(data, size)) {
            fuzz::InputReader reader(reinterpret_cast<const uint8_t*>(message.constData()), static_cast<size_t>(message.size()));
            switch (reader.byte() % 4) {
            case 0: {
                const QString sender = address(reader);
                list.handleDiscoveryReply(sender, BoardList::kDiscoveryPort, reader.rest());
                break;
            }
            case 1:
                list.setFilterText(QString::fromUtf8(reader.rest()));
                list.filterDevices();
                break;
            case 2: {
                Device gone;
                gone.ip = address(reader);
                list.bonjourServiceRemoved(gone);
                break;
            }
            case 3: {
                const QString ip = address(reader);
                list.bonjourServiceFound(Service{QString::fromUtf8(reader.rest()), ip, std::nullopt});
                break;
            }
            }
            fuzz::drainMainQueue();
            checkList(list);
        }
    }
    // Work the list queued for itself must do nothing once it is gone.
    fuzz::drainMainQueue();
    return 0;
}
