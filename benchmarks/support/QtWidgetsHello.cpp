// The start-up benchmark's reference: the least Qt Widgets program that shows a window, built with the
// same compiler and flags as the program in the same build.

#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Hello, world"));
    label.show();
    return QApplication::exec();
}
