// Draws SVG pictures of the program at given sizes, with the program's own drawing code, into the layout
// the program keeps its drawings in (see core/SvgDrawing.h):
//     lumacaster2-draw-images SVG_FOLDER OUTPUT_FOLDER NAME:WIDTHxHEIGHT...
// writes OUTPUT_FOLDER/NAME-WIDTHxHEIGHT.argb from SVG_FOLDER/NAME.svg for each;
//     lumacaster2-draw-images --png PICTURE.png KEPT.argb
// keeps a PNG's pixels in the same layout, for a picture read at every start (the window icon).

#include "app/core/SvgDrawing.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QRegularExpression>

#include <cstdio>

namespace {

bool write(const QString& path, const QImage& image)
{
    QFile kept(path);
    return kept.open(QIODevice::WriteOnly) && kept.write(lc::SvgDrawing::kept(image)) >= 0 && kept.flush();
}

int keepPng(const char* tool, const char* png, const char* output)
{
    QImageReader reader(QString::fromLocal8Bit(png), "png");
    const QImage image = reader.read();
    if (image.isNull()) {
        std::fprintf(stderr, "%s: cannot read %s: %s\n", tool, png, qPrintable(reader.errorString()));
        return 1;
    }
    if (!write(QString::fromLocal8Bit(output), image)) {
        std::fprintf(stderr, "%s: cannot write %s\n", tool, output);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    // Reading a PNG needs no application object.
    if (argc == 4 && QByteArrayView(argv[1]) == "--png")
        return keepPng(argv[0], argv[2], argv[3]);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s SVG_FOLDER OUTPUT_FOLDER NAME:WIDTHxHEIGHT...\n", argv[0]);
        return 2;
    }
    // Drawing needs no screen: the offscreen platform keeps the build independent of a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir svgs(QString::fromLocal8Bit(argv[1]));
    const QString output = QString::fromLocal8Bit(argv[2]);
    if (!QDir().mkpath(output)) {
        std::fprintf(stderr, "%s: cannot create %s\n", argv[0], argv[2]);
        return 1;
    }
    static const QRegularExpression request(QStringLiteral("^([A-Za-z0-9_]+):([0-9]+)x([0-9]+)$"));
    for (int i = 3; i < argc; ++i) {
        const QRegularExpressionMatch match = request.match(QString::fromLocal8Bit(argv[i]));
        const QSize size = match.hasMatch() ? QSize(match.captured(2).toInt(), match.captured(3).toInt()) : QSize();
        if (size.isEmpty()) {
            std::fprintf(stderr, "%s: not NAME:WIDTHxHEIGHT: %s\n", argv[0], argv[i]);
            return 2;
        }
        const QString name = match.captured(1);
        QFile svg(svgs.filePath(name + QStringLiteral(".svg")));
        const QImage drawing = svg.open(QIODevice::ReadOnly) ? lc::SvgDrawing::draw(svg.readAll(), size) : QImage();
        if (drawing.isNull()) {
            std::fprintf(stderr, "%s: cannot draw %s\n", argv[0], qPrintable(svg.fileName()));
            return 1;
        }
        const QString kept = QStringLiteral("%1/%2-%3x%4.argb").arg(output, name).arg(size.width()).arg(size.height());
        if (!write(kept, drawing)) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(kept));
            return 1;
        }
    }
    return 0;
}
