// The start-up benchmark's reference: the least Qt Widgets program that shows a window, built with the
// same compiler and flags as the program in the same build.
//
// Given a size ("<width>x<height>"), its window has that size: the window system keeps a buffer of every
// window's pixels in the program (the backing store), as large as the window, so a comparison of what two
// programs keep at rest gives the reference a window of the program's size (see IdleBenchmark.cpp).

#include <QApplication>
#include <QLabel>
#include <QString>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Hello, world"));
    if (argc > 1) {
        const QStringList size = QString::fromLocal8Bit(argv[1]).split(QLatin1Char('x'));
        if (size.size() == 2 && size[0].toInt() > 0 && size[1].toInt() > 0)
            label.resize(size[0].toInt(), size[1].toInt());
    }
    label.show();
    return QApplication::exec();
}
