#pragma once

// One client of the board as the moderator sees it, decoded from the board's client lists.

#include <QJsonValue>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace lc {

class RecordReader;

// What a client is doing on the board; the raw value is what the board sends.
enum class MainControlStatus {
    mirrorUp = 0,
    txButton = 1,
    airplay = 2,
    miracast = 3,
    chromecast = 4,
    mirrorDown = 5,
    connected = 6,
    webcasting = 7,
};

// No value for any integer outside 0 to 7.
std::optional<MainControlStatus> mainControlStatusFromRaw(qint64 raw);
inline qint64 rawValue(MainControlStatus status) { return static_cast<qint64>(status); }

// The moderator window's tabs.
enum class MainControlTab { mirrorUp, mirrorDown, connected };
MainControlTab tabForStatus(MainControlStatus status);
// Every status but mirrorDown and connected; only casting clients may take the floating window.
bool isCastingStatus(MainControlStatus status);
// The mirror-up tab lists its groups in this order (web casting last, after Chromecast).
inline constexpr std::array kMirrorUpGroupOrder{MainControlStatus::mirrorUp, MainControlStatus::txButton,
                                                MainControlStatus::airplay, MainControlStatus::miracast,
                                                MainControlStatus::chromecast, MainControlStatus::webcasting};
// The icon of the first row of a status group.
QString groupIconName(MainControlStatus status);

struct Device {
    // JSON keys; they are the field names.
    static constexpr const char* kName = "name";
    static constexpr const char* kIp = "ip";
    static constexpr const char* kUid = "uid";
    static constexpr const char* kStatus = "status";
    static constexpr const char* kAnnotation = "annotation";
    static constexpr const char* kTouch = "touch";
    static constexpr const char* kVisible = "visible";
    static constexpr const char* kPreviewURL = "previewURL";
    static constexpr const char* kCategory = "category";
    static constexpr const char* kIsRemoteUser = "isRemoteUser";
    static constexpr const char* kDisplay = "display";

    std::optional<QString> name;
    std::optional<QString> ip;
    std::optional<QString> uid;
    MainControlStatus status = MainControlStatus::connected;
    bool annotation = false;
    bool touch = false;
    bool visible = true;
    std::optional<QString> previewURL;
    std::optional<QString> category;
    // Absent counts as false.
    std::optional<bool> isRemoteUser = false;
    std::optional<qint64> display;

    bool operator==(const Device&) const = default;

    // Strict decoding: "status", "annotation", "touch" and "visible" are required; any key of another
    // JSON type, or a status outside 0 to 7, fails. Unknown keys are ignored. `error` tells why.
    static std::optional<Device> decode(const QJsonValue& element, QString* error = nullptr);
    // The same rules over a record in any form: the one place that says how a client is read.
    static std::optional<Device> decode(RecordReader& reader, QString* error = nullptr);
    // A list decodes as a whole: one bad element fails it (the caller keeps its previous list).
    static std::optional<QList<Device>> decodeList(const QJsonValue& array, QString* error = nullptr);
};

// Whether `device` describes this computer: by session identifier, or by address when it has no uid.
bool isOwnDevice(const Device& device, const QString& sessionIdentifier, const QString& clientIP);

} // namespace lc
