#include "support/PairedProgram.h"

namespace lc::bench {

PairedProgram::PairedProgram()
{
    board_.script().askPassword = false;
}

PairedProgram::~PairedProgram()
{
    if (app_)
        app_->terminate();
}

QString PairedProgram::start(const QProcessEnvironment& environment, const QJsonObject& settings)
{
    if (!desktop_.start())
        return QStringLiteral("needs Xvfb and openbox");
    if (!board_.listen())
        return QStringLiteral("no loopback port");
    test::RealApplication::Launch launch =
        test::RealApplication::Launch().withSettings(test::PairedApplication::settings(board_, settings)).onDisplay(desktop_.display());
    for (const QString& name : environment.keys())
        launch.withVariable(name, environment.value(name));
    app_ = std::make_unique<test::PairedApplication>(home_.path(), board_, launch);
    window_ = app_->mainWindow();
    if (window_.isEmpty())
        return QStringLiteral("the program did not show its window");
    if (!app_->pair(window_))
        return QStringLiteral("the program did not reach its home page");
    return {};
}

} // namespace lc::bench
