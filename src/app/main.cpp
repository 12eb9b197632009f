#include "platform/foundation/Log.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Lumacaster2");
    QApplication::setOrganizationName("Lumacaster2");
    QApplication::setApplicationVersion(QStringLiteral(LC_APP_VERSION));
    lc::Log::setup(lc::Log::defaultDirectory());
    LC_LOG_INFO("[AppDelegate] Lumacaster2 {} starting", QApplication::applicationVersion());

    QMainWindow window;
    window.setWindowTitle("Lumacaster2");
    window.setFixedSize(426, 656);
    auto* placeholder = new QLabel(QObject::tr("Lumacaster2"));
    placeholder->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(placeholder);
    window.show();

    const int status = QApplication::exec();
    LC_LOG_INFO("[AppDelegate] terminated with status {}", status);
    lc::Log::flush();
    return status;
}
