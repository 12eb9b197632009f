// How long the moderator window takes for one new client list from the board: 200 clients, one list a
// tenth of a second as a busy board may send them. Ours is the whole update (the line parsed, the list
// stored, the window told, every row rebuilt); the reference is parsing the line alone.

#include "app/channel/IncomingVocabulary.h"
#include "app/core/Device.h"
#include "app/core/HomeManger.h"
#include "app/maincontrol/MainControlView.h"
#include "app/maincontrol/MainControlViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include "TestUtil.h"

#include "support/BenchTable.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace lc;

namespace {

constexpr int kClients = 200;
constexpr int kUpdates = 50;
// A list every 100 ms: the window keeps up when an update takes less.
constexpr double kUpdateBudgetMs = 100;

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

void moderatorListUpdate(benchmark::State& state)
{
    UserDefaults::resetShared(true);
    HomeManger::resetShared();
    HomeManger::shared().storage().set(QStringLiteral("isMCTutorial"), true);
    std::vector<QByteArray> lines;
    for (int round = 0; round < kUpdates; ++round)
        lines.push_back(clientList(round));

    QMainWindow window;
    auto* page = new MainControlViewController;
    window.setCentralWidget(page);
    window.show();
    test::pump(100);

    double updateMs = 0;
    double parseMs = 0;
    int updates = 0;
    for (auto _ : state) {
        for (const QByteArray& line : lines) {
            // The reference: the line parsed and decoded, nothing else.
            auto begin = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(parse(line));
            parseMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();

            begin = std::chrono::steady_clock::now();
            const std::optional<QList<Device>> list = parse(line);
            HomeManger::shared().deviceListArray = *list;
            NotificationCenter::defaultCenter().post(QString::fromLatin1(incoming::kHostControllerClientRefresh));
            // The old rows are marked; the update is done when the first row is a new one.
            if (QWidget* first = page->mainControlView()->rows().value(0))
                first->setProperty("old", true);
            test::waitUntil([&] {
                const QWidget* first = page->mainControlView()->rows().value(0);
                return first && !first->property("old").toBool();
            }, 5000);
            updateMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
            ++updates;
        }
    }
    state.counters["clients"] = kClients;
    lc::bench::reportRow("moderatorListUpdateMs200Clients", updateMs / updates, parseMs / updates,
                         "parsing the board's line alone", lc::bench::Goal::oursAtMost(kUpdateBudgetMs));
    delete window.takeCentralWidget();
    HomeManger::resetShared();
    UserDefaults::resetShared();
}
BENCHMARK(moderatorListUpdate)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
