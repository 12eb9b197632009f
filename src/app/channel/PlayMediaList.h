#pragma once

// The "playMedia" list transfer: which picked files go to the board, how each is described, and how the
// list is cut into messages of at most kPartitionSize items. Runs off the main thread; everything it
// needs of the state store is passed in.

#include "app/channel/OutgoingMessages.h"
#include "app/channel/MediaRegistry.h"

#include <QJsonObject>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace lc {

class PlayMediaList {
public:
    static constexpr qint64 kPartitionSize = 200;
    static constexpr int kThumbnailSide = 100;

    // Protects a served URL for the board (identity when the board needs no protection).
    using UrlProtector = std::function<QString(const QString& url)>;

    struct Entry {
        QString servedURL;
        QString localPath; // empty: no file is registered under the name
    };

    // Every entry of the list, each with its local file when the registry knows one. The board hears of
    // the list as it stands: `total` counts every entry and `index` is the current entry's place in the
    // whole list, while the items describe only the entries that have a file (nothing else can be fetched).
    PlayMediaList(const QStringList& servedURLs, qint64 currentIndex, const MediaRegistry& registry);

    qint64 total() const { return static_cast<qint64>(entries_.size()); }
    qint64 index() const { return index_; }
    // One partition for an empty list.
    qint64 partitionCount() const;
    // The entries of partition `number` (1-based) that have a local file: each partition spans
    // kPartitionSize entries of the whole list.
    std::vector<Entry> partition(qint64 number) const;

    // The board's description of one file; a part that cannot be made is the empty text.
    static QJsonObject item(const Entry& entry, PlayMediaType mediaType, MediaRegistry& registry,
                            const UrlProtector& protect);
    // Decimal units as file managers show them: whole kB, MB with one decimal, GB with two.
    static QString formatFileSize(qint64 bytes, const QLocale& locale = QLocale());

private:
    std::vector<Entry> entries_;
    qint64 index_ = 0;
};

} // namespace lc
