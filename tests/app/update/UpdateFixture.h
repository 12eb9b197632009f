#pragma once

// An update service on loopback and a state store that asks it, with every outcome of a check recorded.

#include "app/core/HomeManger.h"
#include "app/core/SettingsKeys.h"
#include "app/update/UpdateEnvironment.h"
#include "platform/system/FileRevealer.h"

#include "FreshProfile.h"
#include "LocalHttpService.h"
#include "TestUtil.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace lc::test {

// The service's answer for one market.
struct MarketAnswer {
    int status = 200;
    std::string body;

    static MarketAnswer offer(const char* versionCode, const std::string& link, const char* versionName)
    {
        QJsonObject list{{"versionCode", versionCode}, {"downloadLink", QString::fromStdString(link)},
                         {"versionName", versionName}};
        QJsonObject answer{{"ResultCode", 9906}, {"getUpdateList", list}};
        return {200, QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString()};
    }
    static MarketAnswer none() { return {200, R"({"ResultCode":9907})"}; }
};

// A request handler that holds its answer back until released (or until the fixture ends).
class Gate {
public:
    void wait()
    {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.wait(lock, [this] { return open_; });
    }
    void open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    int waiting() const
    {
        std::lock_guard lock(mutex_);
        return waiting_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int waiting_ = 0;
};

class UpdateFixture : public testing::Test {
protected:
    static constexpr const char* kOwnVersion = "2.0.0";
    static constexpr const char* kOwnCode = "2000000";

    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        HomeManger& home = HomeManger::shared();
        home.bundleVersion = QString::fromLatin1(kOwnVersion);
        home.storage().set(QString::fromLatin1(settings::kUpdateServiceURL), service.address());

        HomeManger::UpdateServices services;
        services.presentOTAOffer = [this](bool manual) { events << (manual ? "offer manual" : "offer automatic"); };
        services.showNoUpdateAlert = [this] { events << "no update"; };
        services.showNewVersionAlert = [this](MatchCodeVerdict verdict) {
            events << (verdict == MatchCodeVerdict::clientNeedUpdate ? "client needs update" : "board needs update");
        };
        services.disconnectChannel = [this] { events << "disconnect"; };
        HomeManger::setUpdateServices(std::move(services));

        UpdateEnvironment& environment = UpdateEnvironment::shared();
        saved_ = environment;
        environment.showAlert = [this](const QString&, const QString& description, AlertType type, RequestType request) {
            events << QStringLiteral("alert %1 %2 %3")
                          .arg(static_cast<int>(type))
                          .arg(static_cast<int>(request))
                          .arg(description);
        };
        environment.showOTACheckingSheet = [this] { events << "checking sheet"; };
        environment.showDownloadSheet = [this] { events << "download sheet"; };
        environment.revealer = revealer;
        environment.terminate = [this] { events << "terminate"; };
        environment.settleConnectionAttempt = [] {};
    }

    void TearDown() override
    {
        gate.open();
        service.stop();
        HomeManger::setUpdateServices({});
        UpdateEnvironment::shared() = saved_;
    }

    // Both markets answer as given; with `gateFirstWorldwide` the first worldwide query holds its answer
    // until the gate opens.
    void answer(MarketAnswer worldwide, MarketAnswer secondMarket, bool gateFirstWorldwide = false)
    {
        auto worldwideCount = std::make_shared<std::atomic<int>>(0);
        service.route("GET", HomeManger::kOTAQueryPath,
                      [this, worldwide, secondMarket, gateFirstWorldwide,
                       worldwideCount](const LocalHttpService::Request& request) {
                          const bool cn = request.target.find(".cn&") != std::string::npos;
                          if (!cn && gateFirstWorldwide && worldwideCount->fetch_add(1) == 0)
                              gate.wait();
                          const MarketAnswer& a = cn ? secondMarket : worldwide;
                          return LocalHttpService::Answer{a.status, a.body, "application/json"};
                      });
    }

    // Runs one check to its end: both queries answered and the outcome (if any) delivered.
    void runCheck(bool manual)
    {
        LogCapture log;
        HomeManger::shared().checkOTA(manual);
        ASSERT_TRUE(waitUntil([&log] { return log.contains("OTA CN Data : "); }, 30000));
        // The outcome is shown on the next turn of the main queue.
        pump(0);
    }

    LocalHttpService service;
    FreshProfile profile;
    Gate gate;
    QStringList events;
    std::shared_ptr<RecordingFileRevealer> revealer = std::make_shared<RecordingFileRevealer>();

private:
    UpdateEnvironment saved_;
};

} // namespace lc::test
