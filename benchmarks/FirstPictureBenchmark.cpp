// Time to the first picture as a user meets it, through the shipped program paired with a fake board on
// loopback whose peer (the end-to-end tests' BoardPeer, a second client of the engine) answers the call and
// decodes it; the moderator approves at once:
// - the Screen category clicked to the chooser "Choose What to Share" on screen (its window mapped),
//   held to half a second, on the first click of a run and on a later one;
// - Share (Return on the chooser once it lists its tiles) to the board's first decoded picture, on the
//   first cast of a run and on a later one, with GStreamer's plugin registry fresh (a first run on this
//   computer) and warm.
// The reference of the Share rows: a plain webrtcbin sender of the display (support/PlainWebRTCSender.cpp)
// started as a process of its own against the same kind of board and peer, from its exec to the peer's
// first decoded picture, with the same registry (fresh or warm); the same for the first and a later cast,
// as a new process knows nothing of an earlier one. Each round is a new run of the program with a new
// profile, then one of the reference; ours and the reference alternate round by round. Needs the X server
// of scripts/bench for the desktop (openbox) and the test network namespace (ICE).

#include "CastBoardPeer.h"
#include "TestUtil.h"

#include "support/BenchTable.h"
#include "support/LatencySamples.h"
#include "support/MapWatch.h"
#include "support/PairedProgram.h"
#include "support/Rounds.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

using namespace lc;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr double kChooserGoalMs = 500;
constexpr double kShareRatioGoal = 1.2;
// The screen category's big button on the home page, and the content chooser's size.
const QPoint kScreenButton{213, 176};
const QSize kChooserSize{696, 566};

double msSince(SteadyClock::time_point begin)
{
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - begin).count();
}

// One run of the program: two casts, each from the click on Screen to the board's first picture.
class CastRun {
public:
    // `registry`: GStreamer's plugin registry file for the program (a new path: a fresh one).
    explicit CastRun(const QString& registry) : registry_(registry) {}

    // What the run measured ("chooser ms first", "share ms later", ...); empty when a step failed.
    lc::bench::Figures measure()
    {
        program_.board().script().onLine = [this](const QString& line) { onBoardLine(line); };
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("GST_REGISTRY"), registry_);
        if (const QString failure = program_.start(environment); !failure.isEmpty()) {
            std::printf("first picture: %s\n", qPrintable(failure));
            return {};
        }
        lc::bench::MapWatch watch(program_.desktop().display());
        lc::bench::Figures figures;
        for (const char* cast : {"first", "later"}) {
            if (cast == std::string("later"))
                // The first cast's window is gone before the second click.
                test::waitUntil([&] { return chooserWindow().isEmpty(); }, 10000);
            const std::optional<std::pair<double, double>> times = castOnce(watch);
            if (!times) {
                std::printf("first picture: the %s cast failed\n%s\n", cast, program_.app().output().constData());
                return {};
            }
            figures[std::string("chooser ms ") + cast] = times->first;
            figures[std::string("share ms ") + cast] = times->second;
        }
        return figures;
    }

private:
    // Milliseconds from the click to the chooser on screen, and from Share to the first decoded picture.
    std::optional<std::pair<double, double>> castOnce(lc::bench::MapWatch& watch)
    {
        test::PairedApplication& app = program_.app();
        const qsizetype listedBefore = listings();
        // After a cast the home page takes clicks again once the cast window has gone: a click it dropped
        // is made again.
        std::optional<SteadyClock::time_point> mapped;
        SteadyClock::time_point clicked;
        for (int attempt = 0; attempt < 10 && !mapped; ++attempt) {
            watch.drain();
            clicked = SteadyClock::now();
            if (!app.click(program_.window(), kScreenButton))
                return std::nullopt;
            mapped = watch.nextMap(std::chrono::seconds(attempt == 0 ? 30 : 5));
        }
        if (!mapped)
            return std::nullopt;
        const double chooserMs = std::chrono::duration<double, std::milli>(*mapped - clicked).count();
        QString chooser;
        if (!test::waitUntil([&] { return !(chooser = chooserWindow()).isEmpty() && listings() > listedBefore; }, 60000))
            return std::nullopt;
        peer_ = std::make_unique<test::BoardPeer>(program_.board());
        const auto shared = SteadyClock::now();
        if (!app.key(chooser, QStringLiteral("Return")) || !test::waitUntil([&] { return peer_->frames() >= 1; }, 60000))
            return std::nullopt;
        const double shareMs = msSince(shared);
        // The board ends the cast; the program says "bye" and its home page takes clicks again.
        const std::size_t byes = program_.board().messages("bye").size();
        program_.board().sendJson({{"type", "stopCall"}, {"direction", "up"}});
        if (!test::waitUntil([&] { return program_.board().messages("bye").size() > byes; }, 20000))
            return std::nullopt;
        peer_.reset();
        return std::pair{chooserMs, shareMs};
    }

    void onBoardLine(const QString& line)
    {
        const QJsonObject message = QJsonDocument::fromJson(line.toUtf8()).object();
        const QString type = message.value("type").toString();
        if (type == QLatin1String("castRequest") && message.value("cmd").toString() == QLatin1String("request"))
            program_.board().sendJson({{"type", "castRequest"}, {"cmd", "response"}, {"action", "approve"}});
        else if (type == QLatin1String("startCall"))
            program_.board().sendJson({{"type", "ready"}});
        else if (peer_)
            peer_->take(message);
    }

    QString chooserWindow()
    {
        test::PairedApplication& app = program_.app();
        for (const QString& id : app.windows(QStringLiteral("Lumacaster2")) + app.windows(QStringLiteral("Lumacaster 2")))
            if (app.geometry(id).size() == kChooserSize)
                return id;
        return {};
    }

    qsizetype listings()
    {
        static const QRegularExpression listed(QStringLiteral(R"(\[MirrorContentSelectSheet\] \d+ items listed)"));
        return QString::fromUtf8(program_.app().output()).count(listed);
    }

    QString registry_;
    lc::bench::PairedProgram program_;
    std::unique_ptr<test::BoardPeer> peer_;
};

// Milliseconds from the reference sender's exec to the first picture its board peer decodes; -1 when none.
double referenceRound(const QString& registry, const QString& display)
{
    test::FakeBoard board;
    std::unique_ptr<test::BoardPeer> peer;
    board.script().onLine = [&](const QString& line) {
        if (peer)
            peer->take(QJsonDocument::fromJson(line.toUtf8()).object());
    };
    if (!board.listen())
        return -1;
    peer = std::make_unique<test::BoardPeer>(board);
    QProcess sender;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GST_REGISTRY"), registry);
    environment.insert(QStringLiteral("DISPLAY"), display);
    sender.setProcessEnvironment(environment);
    sender.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const auto begin = SteadyClock::now();
    sender.start(QStringLiteral(LC_PLAIN_WEBRTC_SENDER), {QString::number(board.port())});
    const bool decoded = test::waitUntil([&] { return peer->frames() >= 1; }, 60000);
    const double ms = msSince(begin);
    sender.kill();
    sender.waitForFinished(10000);
    peer.reset();
    return decoded ? ms : -1;
}

void firstPicture(benchmark::State& state)
{
    // The board's peers run on the engine of this process, inside the test network namespace.
    if (!lc::bench::prepareLoopbackCall(state, "bench_FirstPictureBenchmark"))
        return;
    QTemporaryDir registries;
    int fresh = 0;
    const auto freshRegistry = [&] { return registries.filePath(QStringLiteral("fresh-%1.bin").arg(++fresh)); };
    // The warm registry is made by a first run and kept.
    const QString warm = registries.filePath(QStringLiteral("warm.bin"));
    CastRun(warm).measure();
    // The reference runs on a desktop of its own, as each run of ours does.
    test::PrivateDesktop desktop;
    if (!desktop.start()) {
        state.SkipWithError("needs Xvfb and openbox");
        return;
    }
    const auto reference = [&](const QString& registry) {
        const double ms = referenceRound(registry, desktop.display());
        return ms < 0 ? lc::bench::Figures{} : lc::bench::Figures{{"share ms first", ms}, {"share ms later", ms}};
    };
    std::optional<lc::bench::AlternatedFigures> freshRounds, warmRounds;
    for (auto _ : state) {
        freshRounds = lc::bench::alternateFigures(
            "fresh registry: click to chooser, Share to the first picture", [&] { return CastRun(freshRegistry()).measure(); },
            [&] { return reference(freshRegistry()); });
        warmRounds = lc::bench::alternateFigures(
            "warm registry: click to chooser, Share to the first picture", [&] { return CastRun(warm).measure(); },
            [&] { return reference(warm); });
    }
    if (!freshRounds || !warmRounds) {
        state.SkipWithError("no round measured both sides");
        return;
    }
    const std::string plain = "plain webrtcbin sender, exec to first picture";
    for (const auto& [registryName, rounds] : {std::pair{"Warm", &*warmRounds}, std::pair{"Fresh", &*freshRounds}}) {
        for (const char* cast : {"first", "later"}) {
            const std::string name = std::string(cast) == "first" ? "First" : "Later";
            lc::bench::reportRow("chooserVisibleMs" + name + "Click" + registryName + "Registry",
                                 {rounds->ours.at(std::string("chooser ms ") + cast), -1, rounds->rounds}, "none",
                                 lc::bench::Goal::oursAtMost(kChooserGoalMs));
            lc::bench::reportRow("shareToFirstPictureMs" + name + "Cast" + registryName + "Registry",
                                 (*rounds)[std::string("share ms ") + cast], plain, lc::bench::Goal::ratioAtMost(kShareRatioGoal));
        }
    }
}
BENCHMARK(firstPicture)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
