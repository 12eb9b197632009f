#include "MediaTestUtil.h"

#include "platform/media/H264DecompressionSession.h"
#include "platform/media/PictureScaler.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>

namespace lc::test {

QByteArray runTool(const QString& program, const QStringList& arguments, bool* ok)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    const bool finished = process.waitForFinished(300000);
    const QByteArray output = process.readAllStandardOutput();
    if (ok)
        *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return output;
}

bool ffmpeg(const QStringList& arguments)
{
    bool ok = false;
    runTool("ffmpeg", QStringList{"-hide_banner", "-v", "error", "-nostdin", "-y"} + arguments, &ok);
    return ok;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

std::vector<QByteArray> splitNalUnits(const QByteArray& data)
{
    std::vector<QByteArray> units;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    const qsizetype size = data.size();
    qsizetype unitStart = -1;
    for (qsizetype i = 0; i + 3 <= size;) {
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) {
            const qsizetype codeStart = i > 0 && bytes[i - 1] == 0 ? i - 1 : i;
            if (unitStart >= 0 && codeStart > unitStart)
                units.push_back(data.mid(unitStart, codeStart - unitStart));
            unitStart = codeStart;
            i += 3;
        } else {
            ++i;
        }
    }
    if (unitStart >= 0)
        units.push_back(data.mid(unitStart));
    return units;
}

namespace {

int headerIndex(const QByteArray& unit)
{
    return unit.startsWith(QByteArray("\x00\x00\x01", 3)) ? 3 : 4;
}

} // namespace

std::vector<QByteArray> splitAccessUnits(const QByteArray& stream)
{
    std::vector<QByteArray> accessUnits;
    QByteArray current;
    bool hasSlice = false;
    for (const QByteArray& unit : splitNalUnits(stream)) {
        const int header = headerIndex(unit);
        if (unit.size() <= header)
            continue;
        const int type = unit[header] & 0x1F;
        const bool slice = type == 1 || type == 5;
        // first_mb_in_slice is 0 (a single 1 bit) on the first slice of a picture
        const bool firstSlice = slice && unit.size() > header + 1 && (static_cast<uint8_t>(unit[header + 1]) & 0x80);
        const bool startsPicture = type == 9 || type == 7 || type == 8 || type == 6 || firstSlice;
        if (hasSlice && startsPicture) {
            accessUnits.push_back(current);
            current.clear();
            hasSlice = false;
        }
        current += unit;
        hasSlice = hasSlice || slice;
    }
    if (!current.isEmpty())
        accessUnits.push_back(current);
    return accessUnits;
}

std::vector<QByteArray> frameMd5s(const QString& path)
{
    bool ok = false;
    const QByteArray output =
        runTool("ffmpeg", {"-hide_banner", "-v", "error", "-nostdin", "-i", path, "-map", "0:v:0", "-f", "framemd5", "-"}, &ok);
    std::vector<QByteArray> sums;
    if (!ok)
        return sums;
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith('#') || line.trimmed().isEmpty())
            continue;
        sums.push_back(line.split(',').last().trimmed());
    }
    return sums;
}

QByteArray pictureMd5(const PixelBuffer& picture)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (int plane = 0; plane < picture.planeCount(); ++plane)
        for (int row = 0; row < picture.planeHeight(plane); ++row)
            hash.addData(QByteArrayView(picture.plane(plane) + static_cast<size_t>(row) * picture.stride(plane),
                                        picture.planeWidthBytes(plane)));
    return hash.result().toHex();
}

std::vector<QByteArray> splitAdtsFrames(const QByteArray& stream)
{
    std::vector<QByteArray> frames;
    const auto* bytes = reinterpret_cast<const uint8_t*>(stream.constData());
    qsizetype offset = 0;
    while (offset + 7 <= stream.size()) {
        const int length = ((bytes[offset + 3] & 0x03) << 11) | (bytes[offset + 4] << 3) | (bytes[offset + 5] >> 5);
        if (length < 7 || offset + length > stream.size())
            break;
        frames.push_back(stream.mid(offset, length));
        offset += length;
    }
    return frames;
}

std::vector<QImage> decodePacketsAsPictures(const std::vector<QByteArray>& packets, QString* why)
{
    auto fail = [why](const QString& reason) {
        if (why)
            *why = reason;
        return std::vector<QImage>();
    };
    std::unique_ptr<H264DecompressionSession> decoder;
    PictureScaler scaler;
    std::vector<QImage> pictures;
    for (size_t i = 0; i < packets.size(); ++i) {
        QByteArray sps;
        QByteArray pps;
        bool slices = false;
        for (const QByteArray& unit : splitNalUnits(packets[i])) {
            const int header = headerIndex(unit);
            if (unit.size() <= header)
                continue;
            const int type = unit[header] & 0x1F;
            if (type == 7)
                sps = unit.mid(header);
            else if (type == 8)
                pps = unit.mid(header);
            slices = slices || type == 1 || type == 5;
        }
        if (!sps.isEmpty() && !pps.isEmpty()) {
            const std::optional<H264FormatDescription> format = H264FormatDescription::create(sps, pps);
            decoder = format ? H264DecompressionSession::create(*format) : nullptr;
            if (!decoder)
                return fail(QStringLiteral("packet %1: parameter sets no decoder takes").arg(i));
        }
        if (!slices)
            continue;
        if (!decoder)
            return fail(QStringLiteral("packet %1: a picture before any parameter sets").arg(i));
        int count = 0;
        QImage picture;
        decoder->decode(reinterpret_cast<const uint8_t*>(packets[i].constData()), static_cast<size_t>(packets[i].size()),
                        static_cast<qint64>(i), [&](const PixelBuffer& image) {
                            ++count;
                            picture = QImage(image.width(), image.height(), QImage::Format_RGB32);
                            scaler.scaleToBGRX(image, picture.bits(), static_cast<int>(picture.bytesPerLine()),
                                               image.width(), image.height());
                        });
        if (count != 1)
            return fail(QStringLiteral("packet %1 gave %2 pictures").arg(i).arg(count));
        pictures.push_back(picture);
    }
    return pictures;
}

} // namespace lc::test
