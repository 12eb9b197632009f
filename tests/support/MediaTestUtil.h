#pragma once

// Media fixtures made at test time with the ffmpeg command line, and readers for what it writes.

#include "platform/media/PixelBuffer.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <vector>

namespace lc::test {

// Runs a tool (ffmpeg, ffprobe, sox) and returns its standard output; `ok` tells whether it exited with 0.
QByteArray runTool(const QString& program, const QStringList& arguments, bool* ok = nullptr);
// Runs ffmpeg quietly with -y; true on success.
bool ffmpeg(const QStringList& arguments);
QByteArray readFile(const QString& path);
bool writeFile(const QString& path, const QByteArray& bytes);

// Splits an H.264 Annex B stream into access units, each as it stands in the stream (start codes kept).
std::vector<QByteArray> splitAccessUnits(const QByteArray& stream);
// The NAL units of Annex B data, each with its start code.
std::vector<QByteArray> splitNalUnits(const QByteArray& data);
// The per-frame MD5 sums that `ffmpeg -f framemd5` gives for a file's first video stream.
std::vector<QByteArray> frameMd5s(const QString& path);
// The MD5 of a picture's planes packed without padding, as framemd5 computes it.
QByteArray pictureMd5(const PixelBuffer& picture);

// The pictures of a raw TCP video stream (the payloads of its packets) as a board decodes it, each packet
// whole as one picture; a packet of parameter sets gives none and makes the decoder for the pictures
// that follow. Empty, with `why`, at the first packet that is not exactly one picture.
std::vector<QImage> decodePacketsAsPictures(const std::vector<QByteArray>& packets, QString* why = nullptr);

// Splits an ADTS stream into frames by the frame length of each header.
std::vector<QByteArray> splitAdtsFrames(const QByteArray& stream);

} // namespace lc::test
