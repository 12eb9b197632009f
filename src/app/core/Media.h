#pragma once

// One file that the board shares, decoded from its "shareMedia" list.

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace lc {

class Media {
public:
    // JSON keys; they are the field names (case-sensitive).
    static constexpr const char* kUrl = "url";
    static constexpr const char* kThumbnail = "thumbnail";
    static constexpr const char* kFileName = "fileName";
    static constexpr const char* kFileSize = "fileSize";
    static constexpr const char* kClientName = "clientName";
    static constexpr const char* kFileType = "fileType";

    // A record with a fresh id and every text absent.
    Media() : id_(QUuid::createUuid()) {}

    std::optional<QString> url;
    std::optional<QString> thumbnail;
    std::optional<QString> fileName;
    // As the board writes it; never parsed as a number.
    std::optional<QString> fileSize;
    std::optional<QString> clientName;
    std::optional<QString> fileType;

    // Made afresh for every decoded record; identifies it within one list only.
    const QUuid& id() const { return id_; }
    // The key of selection, download state and progress: the url when present and not empty, else
    // clientName|fileName|fileSize|thumbnail with absent parts empty.
    QString identityKey() const;

    // Missing or null keys give absent texts; any other non-text value fails. Unknown keys are ignored.
    static std::optional<Media> decode(const QJsonValue& element, QString* error = nullptr);
    // A list decodes as a whole: one bad element fails it (the caller keeps its previous list).
    static std::optional<QList<Media>> decodeList(const QJsonValue& array, QString* error = nullptr);

private:
    QUuid id_;
};

} // namespace lc
