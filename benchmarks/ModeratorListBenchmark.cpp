// How long the moderator window takes for one new client list from the board: 200 clients, one list a
// tenth of a second as a busy board may send them. Ours is the whole update as the program does it: the
// line handed to the channel's line handler (parsed, logged by the program's own logger to its log
// folder, routed, the list stored, the window told) and every row rebuilt; the reference is parsing and
// decoding the line alone. A second row takes ten lists arriving at once, as a second's worth that
// queued up behind other work: the window shows the newest within the second. Ours and the reference
// take turns, five rounds of fifty lists each.

#include "app/channel/SocketManager.h"
#include "app/core/Device.h"
#include "app/core/HomeManger.h"
#include "app/maincontrol/MainControlView.h"
#include "app/maincontrol/MainControlViewController.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/UserDefaults.h"

#include "TestUtil.h"

#include "support/BenchTable.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

using namespace lc;

namespace {

constexpr int kClients = 200;
constexpr int kUpdates = 50;
// A list every 100 ms: the window keeps up when an update takes less.
constexpr double kUpdateBudgetMs = 100;
constexpr std::size_t kListsPerSecond = 10;

QByteArray clientList(int round)
{
    QJsonArray list;
    for (int index = 0; index < kClients; ++index) {
        QJsonObject client{{"name", QStringLiteral("Client %1").arg(index)}, {"ip", QStringLiteral("10.0.%1.%2").arg(index / 250).arg(index % 250)},
                           {"uid", QStringLiteral("uid-%1").arg(index)}, {"status", (index + round) % 8},
                           {"annotation", (index + round) % 3 == 0}, {"touch", (index + round) % 2 == 0}, {"visible", index % 5 != 0},
                           {"previewURL", "http://10.0.0.1/preview.jpg"}, {"category", "screen"}};
        if (index % 4 == 0)
            client.insert("display", round % 2);
        list.append(client);
    }
    return QJsonDocument(QJsonObject{{"type", "hostController"}, {"cmd", "clientRefresh"}, {"action", "refreshAll"}, {"list", list}})
        .toJson(QJsonDocument::Compact);
}

std::optional<QList<Device>> parse(const QByteArray& line)
{
    const QJsonObject message = QJsonDocument::fromJson(line).object();
    return Device::decodeList(message.value(QStringLiteral("list")));
}

// The program's logger, writing to a log folder of its own for as long as it lives; its console half goes
// to a file there too, as it goes to the session's journal when the program starts from the desktop.
class ProgramLog {
public:
    ProgramLog()
    {
        console_ = ::open(QDir(folder_.path()).filePath(QStringLiteral("console")).toLocal8Bit().constData(),
                          O_WRONLY | O_CREAT | O_TRUNC, 0600);
        savedStderr_ = ::dup(STDERR_FILENO);
        if (console_ >= 0)
            ::dup2(console_, STDERR_FILENO);
        Log::setup(folder_.path().toStdString());
    }
    ~ProgramLog()
    {
        Log::flush();
        Log::setupConsoleOnly();
        Log::logger().set_level(spdlog::level::err);
        ::dup2(savedStderr_, STDERR_FILENO);
        ::close(savedStderr_);
        if (console_ >= 0)
            ::close(console_);
    }
    ProgramLog(const ProgramLog&) = delete;
    ProgramLog& operator=(const ProgramLog&) = delete;

private:
    QTemporaryDir folder_;
    int console_ = -1;
    int savedStderr_ = -1;
};

void moderatorListUpdate(benchmark::State& state)
{
    UserDefaults::resetShared(true);
    HomeManger::resetShared();
    HomeManger::shared().storage().set(QStringLiteral("isMCTutorial"), true);
    std::vector<QByteArray> lines;
    std::vector<QString> received;
    for (int round = 0; round < kUpdates; ++round) {
        lines.push_back(clientList(round));
        // The channel hands its handler the line as text, decoded on the connection's own queue.
        received.push_back(QString::fromUtf8(lines.back()));
    }

    QMainWindow window;
    auto* page = new MainControlViewController;
    window.setCentralWidget(page);
    window.show();
    test::pump(100);
    SocketManager session;
    // The lists come as they do in a session the board has admitted.
    IncomingServices services = session.defaultIncomingServices();
    services.isAdmitted = [] { return true; };
    session.setIncomingServices(std::move(services));
    const ProgramLog programLog;

    const auto msSince = [](std::chrono::steady_clock::time_point begin) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    };
    const auto bursts = static_cast<double>(lines.size() / kListsPerSecond);
    // Ours: every list as the program takes it, then the lists a second at a time.
    const auto ours = [&]() -> lc::bench::Figures {
        double updateMs = 0;
        for (std::size_t index = 0; index < lines.size(); ++index) {
            // The old rows are marked; the update is done when the first row is a new one.
            if (QWidget* first = page->mainControlView()->rows().value(0))
                first->setProperty("old", true);
            const auto begin = std::chrono::steady_clock::now();
            session.handle(received[index]);
            if (!test::waitUntil([&] {
                    const QWidget* first = page->mainControlView()->rows().value(0);
                    return first && !first->property("old").toBool();
                }, 5000))
                return {};
            updateMs += msSince(begin);
        }
        // A second's worth of lists arriving together, each handed on by the channel as its own task on
        // the main queue: done when the newest is shown.
        double burstMs = 0;
        for (std::size_t first = 0; first + kListsPerSecond <= lines.size(); first += kListsPerSecond) {
            // Outlives a wait that gives up, as the tasks may still run after it.
            const auto lastHandled = std::make_shared<bool>(false);
            const auto begin = std::chrono::steady_clock::now();
            for (std::size_t index = first; index < first + kListsPerSecond; ++index)
                MainQueue::async([&, first, index, lastHandled] {
                    session.handle(received[index]);
                    if (index + 1 == first + kListsPerSecond) {
                        if (QWidget* row = page->mainControlView()->rows().value(0))
                            row->setProperty("old", true);
                        *lastHandled = true;
                    }
                });
            if (!test::waitUntil([&] {
                    const QWidget* row = page->mainControlView()->rows().value(0);
                    return *lastHandled && row && !row->property("old").toBool();
                }, 20000))
                return {};
            burstMs += msSince(begin);
        }
        return {{"update ms", updateMs / static_cast<double>(lines.size())}, {"burst ms", burstMs / bursts}};
    };
    // The reference: the same lines parsed and decoded, nothing else.
    const auto reference = [&]() -> lc::bench::Figures {
        auto begin = std::chrono::steady_clock::now();
        for (const QByteArray& line : lines)
            benchmark::DoNotOptimize(parse(line));
        const double parseMs = msSince(begin);
        double burstParseMs = 0;
        for (std::size_t first = 0; first + kListsPerSecond <= lines.size(); first += kListsPerSecond) {
            begin = std::chrono::steady_clock::now();
            for (std::size_t index = first; index < first + kListsPerSecond; ++index)
                benchmark::DoNotOptimize(parse(lines[index]));
            burstParseMs += msSince(begin);
        }
        return {{"update ms", parseMs / static_cast<double>(lines.size())}, {"burst ms", burstParseMs / bursts}};
    };
    std::optional<lc::bench::AlternatedFigures> measured;
    for (auto _ : state)
        measured = lc::bench::alternateFigures("a list of 200 clients from the board, ms", ours, reference);
    if (!measured) {
        state.SkipWithError("the window never showed the board's list");
        return;
    }
    if (page->mainControlView()->rows().size() != page->numberOfRows() || HomeManger::shared().deviceListArray.size() != kClients)
        state.SkipWithError("the window did not show the board's list");
    state.counters["clients"] = kClients;
    lc::bench::reportRow("moderatorListUpdateMs200Clients", (*measured)["update ms"],
                         "parsing and decoding the board's line alone", lc::bench::Goal::oursAtMost(kUpdateBudgetMs));
    // Keeping up: a second's lists are shown within the second.
    lc::bench::reportRow("moderatorListBurstMs10Lists200Clients", (*measured)["burst ms"],
                         "parsing and decoding the ten lines alone", lc::bench::Goal::oursAtMost(1000));
    delete window.takeCentralWidget();
    HomeManger::resetShared();
    UserDefaults::resetShared();
}
BENCHMARK(moderatorListUpdate)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
