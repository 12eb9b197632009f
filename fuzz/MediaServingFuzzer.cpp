// What the media server reads from a board's request before it touches a file: the Range header, against
// a file length, and the path, against the served names. A part always lies inside the file; a path that
// a route takes never climbs out of it; a registered file is found under its exact path and no other.
// Input: 8 bytes of file length, then the Range header, a newline, and the path.

#include "FuzzSupport.h"

#include "app/mediaserver/ByteRange.h"
#include "app/mediaserver/DlnaMediaManager.h"
#include "app/mediaserver/ServedPath.h"

#include <QUrl>

#include <string>
#include <string_view>

using namespace lc;

namespace {

bool hasDotDotSegment(std::string_view path)
{
    const std::string padded = "/" + std::string(path) + "/";
    return padded.find("/../") != std::string::npos || padded.find("\\..\\") != std::string::npos
           || padded.find("/..\\") != std::string::npos || padded.find("\\../") != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::InputReader input(data, size);
    const std::uint64_t length = (std::uint64_t(input.u32()) << 32) | input.u32();
    const QByteArray rest = input.rest();
    const qsizetype newline = rest.indexOf('\n');
    const QByteArray header = newline < 0 ? rest : rest.left(newline);
    const QByteArray path = newline < 0 ? QByteArray() : rest.mid(newline + 1);
    const QString detail = QString::fromLatin1(header.toHex()) + QStringLiteral(" / ") + QString::number(length);

    const ByteRangeAnswer range = answerByteRange(std::string_view(header.constData(), header.size()), length);
    if (range.kind == ByteRangeAnswer::Kind::part) {
        LC_FUZZ_EXPECT(range.first <= range.last, detail);
        LC_FUZZ_EXPECT(range.last < length, detail);
        LC_FUZZ_EXPECT(range.length() >= 1 && range.length() <= length, detail);
    }
    if (range.kind == ByteRangeAnswer::Kind::unsatisfiable)
        LC_FUZZ_EXPECT(!header.trimmed().isEmpty(), detail);

    const std::string_view view(path.constData(), path.size());
    const ServedRoute route = servedRoute(view);
    const QString pathDetail = QString::fromLatin1(path.toHex());
    if (route != ServedRoute::refused) {
        LC_FUZZ_EXPECT(!view.empty() && view.front() == '/', pathDetail);
        LC_FUZZ_EXPECT(!hasDotDotSegment(view), pathDetail);
        for (const char c : view)
            LC_FUZZ_EXPECT(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f, pathDetail);
    }
    if (route == ServedRoute::image || route == ServedRoute::video || route == ServedRoute::screenshot) {
        const std::string_view name = view.substr(view.find('/', 1) + 1);
        LC_FUZZ_EXPECT(!name.empty() && name.find('/') == std::string_view::npos, pathDetail);
    }

    // One registered file: found under its own path only.
    static const QString served = [] {
        DlnaMediaManager::shared().removeAllMedia();
        return QUrl(DlnaMediaManager::shared().addMedia(QStringLiteral("/nonexistent/clip.mp4"), QStringLiteral("video")))
            .path();
    }();
    const QString asked = QString::fromUtf8(path);
    const bool found = DlnaMediaManager::shared().filePathForRequest(asked).has_value();
    LC_FUZZ_EXPECT(found == (asked == served), pathDetail);
    return 0;
}
