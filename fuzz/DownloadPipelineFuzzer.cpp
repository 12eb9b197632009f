// What a download takes from the board before a byte is written: the file's address, the address a
// redirect names, the file's name and its advertised size. Whatever the board writes, an address that is
// fetched is http or https on the board's own IP address and keeps the board's encoding; a redirect is
// followed only to the board; a name is a plain, visible file name the file system takes, without
// control or direction characters; a size read from the board bounds the download; and a shown text is
// short and clean.
// Input: four texts separated by newlines: the address, the redirect's address, the name, the size.

#include "FuzzSupport.h"

#include "app/core/BoardRequests.h"
#include "app/core/BoardText.h"
#include "app/sharedmedia/DownloadFiles.h"

#include <QHostAddress>
#include <QList>
#include <QUrl>

using namespace lc;

namespace {

const QHostAddress kBoard(QStringLiteral("10.201.0.2"));

bool isSteering(QChar character)
{
    const char16_t unit = character.unicode();
    return unit < 0x20 || (unit >= 0x7f && unit <= 0x9f) || unit == 0x061c || unit == 0x200e || unit == 0x200f
        || (unit >= 0x202a && unit <= 0x202e) || (unit >= 0x2066 && unit <= 0x2069);
}

bool wholeCharacters(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && (i + 1 == text.size() || !text.at(i + 1).isLowSurrogate()))
            return false;
        if (text.at(i).isLowSurrogate() && (i == 0 || !text.at(i - 1).isHighSurrogate()))
            return false;
    }
    return true;
}

void checkAddress(const QString& text, const BoardHosts& board, const QString& detail)
{
    const std::optional<QUrl> url = boardResourceUrl(text, board);
    if (!url)
        return;
    const QString scheme = url->scheme().toLower();
    LC_FUZZ_EXPECT(scheme == QLatin1String("http") || scheme == QLatin1String("https"), detail);
    LC_FUZZ_EXPECT(QHostAddress(url->host()).isEqual(kBoard, QHostAddress::TolerantConversion), detail);
    // What goes on the wire is the board's own encoding, and reads back as the same address. The
    // fragment stays on this computer: a '#' in it may come back as "%23", which is the same to a server.
    const QString encoded = url->toString(QUrl::FullyEncoded);
    const QUrl reread(encoded, QUrl::StrictMode);
    LC_FUZZ_EXPECT(reread.adjusted(QUrl::RemoveFragment) == url->adjusted(QUrl::RemoveFragment), detail);
    LC_FUZZ_EXPECT(reread.toString(QUrl::FullyEncoded) == encoded, detail);
    LC_FUZZ_EXPECT(board.allows(reread), detail);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> parts = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)).split('\n');
    const auto part = [&](int index) { return index < parts.size() ? QString::fromUtf8(parts[index]) : QString(); };
    const QString detail = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)).toHex());
    const BoardHosts board(kBoard);

    checkAddress(part(0), board, detail);
    // A redirect is judged by the same rule as the board's own address.
    const QUrl redirect(part(1));
    if (board.allows(redirect))
        LC_FUZZ_EXPECT(QHostAddress(redirect.host()).isEqual(kBoard, QHostAddress::TolerantConversion), detail);
    // A client's address never widens the rule to this computer or to no single computer.
    const BoardHosts withClient = board.withPeer(part(1));
    for (const char* own : {"http://127.0.0.1/", "http://[::1]/", "http://169.254.169.254/", "http://255.255.255.255/", "http://0.0.0.0/"})
        LC_FUZZ_EXPECT(!withClient.allows(QUrl(QString::fromLatin1(own))), detail);

    const std::optional<QString> saved = downloadfiles::safeFileName(part(2));
    if (saved) {
        LC_FUZZ_EXPECT(!saved->isEmpty() && !saved->startsWith(QLatin1Char('.')), detail);
        LC_FUZZ_EXPECT(!saved->contains(QLatin1Char('/')), detail);
        LC_FUZZ_EXPECT(std::none_of(saved->cbegin(), saved->cend(), isSteering), detail);
        LC_FUZZ_EXPECT(saved->toUtf8().size() <= 255, detail);
    }
    const QString shown = boardText(part(2));
    LC_FUZZ_EXPECT(shown.size() <= kBoardTextLimit, detail);
    LC_FUZZ_EXPECT(std::none_of(shown.cbegin(), shown.cend(), isSteering), detail);
    LC_FUZZ_EXPECT(wholeCharacters(shown) || !wholeCharacters(part(2)), detail);

    const std::optional<qint64> advertised = downloadfiles::advertisedBytes(part(3));
    if (advertised)
        LC_FUZZ_EXPECT(*advertised > 0 && *advertised < 1000000000000000000ll, detail);
    return 0;
}
