#pragma once

// The words of the control channel. The stream is UTF-8 text cut into lines at "\n"; a line is the bare
// keepalive "hi" (to the board), the bare answer "ack" (from the board), or one compact JSON object whose
// "type" names the message. Each enumeration below maps its cases to the exact texts on the wire; reading
// a text is an exact, case-sensitive match of the whole text, and any other text gives no case.

#include <QString>

#include <array>
#include <optional>
#include <string_view>

namespace lc {

inline constexpr char kLineTerminator = '\n';
inline constexpr std::string_view kKeepaliveLine = "hi";
inline constexpr std::string_view kAckLine = "ack";
inline constexpr const char* kTypeKey = "type";

// Values of "type" that this side declares for its messages.
enum class MessageType {
    clientInfo, startCall, keyPress, textInput, touch, touchMode, annotationConfigure, clearAnnotation,
    screenshot, bye, playMedia, pauseMedia, resumeMedia, seekMedia, stopMedia, mediaPlaybackTime,
    mediaPlaybackStatus, hostController, castRequest, mediaPlaybackError, connectPassword, doNotDisturb,
    synchronize, client, connection, byom
};

// What a cast shows: "category" of "castRequest" and of "startCall" going up.
enum class CastCategory { video, image, screen, camera, airplay, miracast, chromecast, tx, document, webcasting_screen };

// "action" of "hostController" messages.
enum class ControlAction { feedback, request, deny, approve, abandon, cancel, transfer, forbid, disconnect, disconnectAll };

// "cmd" of "hostController" messages.
enum class HostControllerCommand { transfer, clientRefresh, hostRefresh, clearAnnotation, connection };

// "action" of "castRequest" messages whose "cmd" is "response".
enum class CastResponseAction { approve, deny, cancel, feedback, forbid, close };

// "action" of the board's "hostTouch" and "hostMultiTouch" messages.
enum class TouchAction { hover, down, move, up, longPress };

// "status" of the board's "mediaPlaybackStatus" messages.
enum class PlaybackStatus { prepare, play, pause, buffering, seeking, complete, stop };

// "fileType" of each entry of the board's shared-media list.
enum class DocumentType { image, video, word, ppt, pdf, excel };

// "mediaType" of "playMedia" messages.
enum class MediaType { image, video };

// "cmd" of "castRequest".
enum class CastRequestCommand { request, response };

// "action" of "hostController" with "cmd" "clientRefresh".
enum class ClientRefreshAction { refreshClient, refreshAll };

// "direction" of "stopCall", "startCall" and the TCP stream requests.
enum class CallDirection { up, down };

// "cmd" of "shareMedia".
enum class ShareMediaCommand { enable, disable };

namespace detail {

template <typename E>
struct WireValues;

#define LC_WIRE_VALUES(Enum, ...)                                                 \
    template <>                                                                   \
    struct WireValues<Enum> {                                                     \
        static constexpr std::array<std::string_view, std::size({__VA_ARGS__})> texts{__VA_ARGS__}; \
    }

LC_WIRE_VALUES(MessageType, "clientInfo", "startCall", "keyPress", "textInput", "touch", "touchMode",
               "annotationConfigure", "clearAnnotation", "screenshot", "bye", "playMedia", "pauseMedia",
               "resumeMedia", "seekMedia", "stopMedia", "mediaPlaybackTime", "mediaPlaybackStatus",
               "hostController", "castRequest", "mediaPlaybackError", "connectPassword", "doNotDisturb",
               "synchronize", "client", "connection", "byom");
LC_WIRE_VALUES(CastCategory, "video", "image", "screen", "camera", "airplay", "miracast", "chromecast", "tx",
               "document", "webcasting_screen");
LC_WIRE_VALUES(ControlAction, "feedback", "request", "deny", "approve", "abandon", "cancel", "transfer", "forbid",
               "disconnect", "disconnectAll");
LC_WIRE_VALUES(HostControllerCommand, "transfer", "clientRefresh", "hostRefresh", "clearAnnotation", "connection");
LC_WIRE_VALUES(CastResponseAction, "approve", "deny", "cancel", "feedback", "forbid", "close");
LC_WIRE_VALUES(TouchAction, "hover", "down", "move", "up", "longPress");
LC_WIRE_VALUES(PlaybackStatus, "prepare", "play", "pause", "buffering", "seeking", "complete", "stop");
LC_WIRE_VALUES(DocumentType, "image", "video", "word", "ppt", "pdf", "excel");
LC_WIRE_VALUES(MediaType, "image", "video");
LC_WIRE_VALUES(CastRequestCommand, "request", "response");
LC_WIRE_VALUES(ClientRefreshAction, "refreshClient", "refreshAll");
LC_WIRE_VALUES(CallDirection, "up", "down");
LC_WIRE_VALUES(ShareMediaCommand, "enable", "disable");

#undef LC_WIRE_VALUES

} // namespace detail

template <typename E>
concept WireEnum = requires { detail::WireValues<E>::texts; };

// Every case of a wire enumeration, in declaration order.
template <WireEnum E>
constexpr auto allCases()
{
    std::array<E, detail::WireValues<E>::texts.size()> cases{};
    for (std::size_t i = 0; i < cases.size(); ++i)
        cases[i] = static_cast<E>(i);
    return cases;
}

template <WireEnum E>
QString rawValue(E value)
{
    const auto& texts = detail::WireValues<E>::texts;
    const std::string_view text = texts.at(static_cast<std::size_t>(value));
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

template <WireEnum E>
std::optional<E> fromRaw(const QString& raw)
{
    const auto& texts = detail::WireValues<E>::texts;
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (raw == QLatin1String(texts[i].data(), static_cast<qsizetype>(texts[i].size())))
            return static_cast<E>(i);
    return std::nullopt;
}

} // namespace lc
