#include "PairedApplication.h"

#include "FakeBoard.h"
#include "TestUtil.h"

#include "app/core/PairCode.h"

#include <QJsonDocument>

#include <iostream>

namespace lc::test {

namespace {

constexpr int kWindowLimitMs = 30000;
constexpr const char* kHomePageShown = "[HomeViewController] home page shown";
constexpr const char* kDiscoveryPageShown = "main window shown with DiscoveryViewController";

} // namespace

QJsonObject PairedApplication::answeredProfile()
{
    return {{"isFirstCheckEulaVersion", "v.20250902"},
            {"isFirstCheckTermsOfServiceVersion", "v.20250902"},
            {"isFirstCheckPrivacyPolicyVersion", "v.20250902"},
            {"isPrivacyPolicyAgreed", true},
            {"isDiscoveryTutorial", true},
            {"isHomeTutorialVersion", "v.20260506"}};
}

QByteArray PairedApplication::settings(const FakeBoard& board, const QJsonObject& more)
{
    QJsonObject all = answeredProfile();
    all.insert("boardControlPort", board.port());
    all.insert("webRTCStunServerHost", "");
    for (auto it = more.begin(); it != more.end(); ++it)
        all.insert(it.key(), it.value());
    return QJsonDocument(all).toJson();
}

PairedApplication::PairedApplication(const QString& home, const FakeBoard& board, Launch launch)
    : RealApplication(home, std::move(launch)), board_(board)
{
}

QString PairedApplication::mainWindow() const
{
    return waitForWindow(QStringLiteral("Lumacaster 2"), kWindowLimitMs);
}

QString PairedApplication::mainWindowInCorner() const
{
    const QString window = mainWindow();
    if (!window.isEmpty())
        tool("xdotool", {"windowmove", "--sync", window, "0", "0"});
    return window;
}

bool PairedApplication::enterPairingCode(const QString& window, int scale) const
{
    return click(window, kPairingCodeField * scale) && type(window, pairCodeFromIP(board_.address().toString()))
           && key(window, QStringLiteral("Return"));
}

qsizetype PairedApplication::homePagesShown()
{
    return output().count(kHomePageShown);
}

bool PairedApplication::pair(const QString& window, int round)
{
    return enterPairingCode(window) && waitUntil([&] { return homePagesShown() >= round; }, kWindowLimitMs);
}

QString PairedApplication::pairedMainWindow()
{
    const auto failed = [](const char* step) {
        std::cerr << "pairing from the discovery page: " << step << '\n';
        return QString();
    };
    if (!waitForOutput(QString::fromLatin1(kDiscoveryPageShown)))
        return failed("the discovery page was not shown");
    const QString window = mainWindowInCorner();
    if (window.isEmpty())
        return failed("no main window");
    if (!pair(window))
        return failed("the home page was not shown after the pairing code");
    return window;
}

} // namespace lc::test
