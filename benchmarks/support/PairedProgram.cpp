#include "support/PairedProgram.h"

#include "TestUtil.h"

#include "app/core/PairCode.h"

namespace lc::bench {

namespace {

QByteArray settingsFor(const test::FakeBoard& board)
{
    return QStringLiteral(R"({"boardControlPort": %1, "isFirstCheckEulaVersion": "v.20250902",
        "isFirstCheckTermsOfServiceVersion": "v.20250902", "isFirstCheckPrivacyPolicyVersion": "v.20250902",
        "isPrivacyPolicyAgreed": true, "isDiscoveryTutorial": true, "isHomeTutorialVersion": "v.20260506"})")
        .arg(board.port())
        .toUtf8();
}

} // namespace

PairedProgram::PairedProgram()
{
    board_.script().askPassword = false;
}

PairedProgram::~PairedProgram()
{
    if (app_)
        app_->terminate();
}

QString PairedProgram::start()
{
    if (!desktop_.start())
        return QStringLiteral("needs Xvfb and openbox");
    if (!board_.listen())
        return QStringLiteral("no loopback port");
    app_ = std::make_unique<test::RealApplication>(
        home_.path(), test::RealApplication::Launch().withSettings(settingsFor(board_)).onDisplay(desktop_.display()));
    if (!app_->waitForOutput("main window shown with DiscoveryViewController")
        || !test::waitUntil([&] { return !(window_ = app_->window(QStringLiteral("Lumacaster 2"))).isEmpty(); }, 20000))
        return QStringLiteral("the program did not show its window");
    // Paired by the board's code, as a user does.
    app_->click(window_, QPoint(150, 205));
    app_->type(window_, pairCodeFromIP(QStringLiteral("127.0.0.1")));
    app_->key(window_, QStringLiteral("Return"));
    if (!app_->waitForOutput("[HomeViewController] home page shown for"))
        return QStringLiteral("the program did not reach its home page");
    return {};
}

} // namespace lc::bench
