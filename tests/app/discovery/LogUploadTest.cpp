#include "app/discovery/LogUpload.h"

#include "app/core/APIManager.h"
#include "app/core/HomeManger.h"
#include "app/core/Localization.h"
#include "FreshProfile.h"
#include "LocalHttpService.h"
#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lc;
using lc::test::FakeLogService;
using lc::test::LocalHttpService;
using lc::test::LogCapture;
using lc::test::writeFile;

namespace {

const QString kKey = QString::fromLatin1(FakeLogService::kExampleKey);
const QDateTime kNow(QDate(2026, 3, 7), QTime(14, 5, 9), Qt::LocalTime);

// "name:compression" of each entry.
QStringList zipEntries(const QByteArray& archive)
{
    QTemporaryDir dir;
    QStringList entries;
    for (const QJsonValue& entry : test::zipEntries(writeFile(dir, "read.zip", archive)))
        entries << entry[0].toString() + ':' + QString::number(entry[1].toInt());
    return entries;
}

class LogUploadFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service_.start());
        UserDefaults& defaults = HomeManger::shared().storage();
        defaults.set(LogServiceSettings::kAddressKey, service_.address());
        defaults.set(LogServiceSettings::kAPIKeyKey, kKey);
        saved_ = LogUpload::environment();
        LogUpload::Environment& env = LogUpload::environment();
        env.logFolder = logs_.path();
        env.now = [] { return kNow; };
        env.machineName = [] { return QStringLiteral("x86_64"); };
        env.uniqueId = [] { return QStringLiteral("UNIQUE-1"); };
        HomeManger::setToastPresenter([this](const QString& text) { toasts_ << text; });
        writeFile(logs_, "Lumacaster2_2026-03-06.log", "yesterday\n");
        writeFile(logs_, "Lumacaster2_2026-03-07.log", "today\n");
        writeFile(logs_, "Lumacaster2_notes.txt", "not a log\n");
        writeFile(logs_, "other.log", "someone else's\n");
        writeFile(logs_, "Linux_x86_64_2026-03-06-10-00-00.zip", "an earlier archive");
    }
    void TearDown() override
    {
        HomeManger::setToastPresenter(nullptr);
        LogUpload::environment() = saved_;
    }

    QString archivePath() const { return logs_.filePath("Linux_x86_64_2026-03-07-14-05-09.zip"); }

    test::FreshProfile profile_;
    FakeLogService service_{kKey.toStdString()};
    QTemporaryDir logs_;
    LogUpload::Environment saved_;
    QStringList toasts_;
};

} // namespace

TEST(LogUploadNames, TheArchiveIsNamedWithTheCalendarYear)
{
    struct Case {
        QDateTime now;
        const char* name;
    };
    const Case cases[] = {
        {QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9), Qt::LocalTime), "Linux_x86_64_2025-03-07-14-05-09.zip"},
        // A Monday in the first week of 2025: still 2024.
        {QDateTime(QDate(2024, 12, 30), QTime(0, 0, 0), Qt::LocalTime), "Linux_x86_64_2024-12-30-00-00-00.zip"},
        {QDateTime(QDate(2027, 1, 1), QTime(23, 59, 59), Qt::LocalTime), "Linux_x86_64_2027-01-01-23-59-59.zip"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LogUpload::archiveName("x86_64", c.now), QString::fromLatin1(c.name));
}

TEST(LogUploadNames, OnlyTheLoggersDailyFilesAreTaken)
{
    struct Case {
        const char* name;
        bool taken;
    };
    const Case cases[] = {{"Lumacaster2_2026-03-07.log", true}, {"Lumacaster2.log", true},
                          {"Lumacaster2_2026-03-07.txt", false}, {"other.log", false},
                          {"Lumacaster2_x.log.zip", false},     {"audio-host.log", false}};
    for (const Case& c : cases)
        EXPECT_EQ(LogUpload::isLogFile(QString::fromLatin1(c.name)), c.taken) << c.name;
}

TEST(LogUploadNames, TheSizeIsSentInWholeKibibytes)
{
    for (const auto& [bytes, kib] : {std::pair<quint64, int>{1023, 0}, {1024, 1}, {2048, 2}, {5000, 4}}) {
        const QJsonObject body = LogUpload::requestBody("U", "a.zip", bytes);
        EXPECT_EQ(body.value("size").toInteger(), kib) << bytes;
    }
    EXPECT_EQ(LogUpload::requestBody("U", "a.zip", 0),
              (QJsonObject{{"site", "ww"}, {"unique_id", "U"}, {"content_type", "application/zip"}, {"log_file", "a.zip"},
                           {"size", 0}}));
}

TEST_F(LogUploadFlow, TheLogsGoOutAsAStoredZipBySignedPostAndPut)
{
    LogUpload::uploadLogFile();
    ASSERT_TRUE(test::waitUntil([this] { return !toasts_.isEmpty(); }, 30000));
    EXPECT_EQ(toasts_, QStringList{Localization::localized("UploadLogSuccess")});

    ASSERT_EQ(service_.count("POST"), 1);
    ASSERT_EQ(service_.count("PUT"), 1);
    const LocalHttpService::Request post = service_.requests()[0];
    const LocalHttpService::Request put = service_.requests()[1];
    EXPECT_TRUE(LocalHttpService::isSignedWith(post, kKey.toStdString()));
    EXPECT_TRUE(LocalHttpService::isSignedWith(put, kKey.toStdString()));
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(post.body)).object();
    QFile archive(archivePath());
    ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
    const QByteArray zip = archive.readAll();
    EXPECT_EQ(body, (QJsonObject{{"site", "ww"},
                                 {"unique_id", "UNIQUE-1"},
                                 {"content_type", "application/zip"},
                                 {"log_file", "Linux_x86_64_2026-03-07-14-05-09.zip"},
                                 {"size", zip.size() / 1024}}));
    EXPECT_EQ(put.path, "/archives/Linux_x86_64_2026-03-07-14-05-09.zip");
    EXPECT_EQ(QByteArray::fromStdString(put.body), zip);
    EXPECT_EQ(zipEntries(zip), (QStringList{"Lumacaster2_2026-03-06.log:0", "Lumacaster2_2026-03-07.log:0"}));
}

TEST_F(LogUploadFlow, EveryOtherOutcomeIsOnlyLogged)
{
    struct Case {
        const char* name;
        std::optional<LocalHttpService::Answer> addressAnswer;
        std::optional<LocalHttpService::Answer> uploadAnswer;
        const char* logLine;
        int puts;
    };
    const Case cases[] = {
        {"address not text", LocalHttpService::Answer{200, R"({"upload_url":5})"}, std::nullopt,
         "[LogUpload] upload_url missing", 0},
        {"empty answer", LocalHttpService::Answer{200, "{}"}, std::nullopt, "[LogUpload] upload_url missing", 0},
        {"not JSON", LocalHttpService::Answer{200, "<html>ok</html>", "text/html"}, std::nullopt,
         "[LogUpload] requestLogUploadUrl failure", 0},
        {"refused", LocalHttpService::Answer{403, R"({"error":"no"})"}, std::nullopt,
         "[LogUpload] requestLogUploadUrl failure", 0},
        {"upload refused", std::nullopt, LocalHttpService::Answer{403, "denied", "text/plain"},
         "[LogUpload] Upload log files failure", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLogService service(kKey.toStdString());
        ASSERT_TRUE(service.start());
        HomeManger::shared().storage().set(LogServiceSettings::kAddressKey, service.address());
        if (c.addressAnswer)
            service.answerAddressRequest(*c.addressAnswer);
        if (c.uploadAnswer)
            service.answerUpload(*c.uploadAnswer);
        QFile::remove(archivePath());
        LogCapture log;
        LogUpload::uploadLogFile();
        ASSERT_TRUE(test::waitUntil([&] { return log.contains(c.logLine); }, 30000));
        EXPECT_EQ(service.count("PUT"), c.puts);
        EXPECT_TRUE(toasts_.isEmpty());
    }
}

TEST_F(LogUploadFlow, AnUnreachableServiceIsOneErrorLine)
{
    HomeManger::shared().storage().set(LogServiceSettings::kAddressKey,
                                       QStringLiteral("http://127.0.0.1:%1").arg(LocalHttpService::unusedPort()));
    LogCapture log;
    LogUpload::uploadLogFile();
    ASSERT_TRUE(test::waitUntil([&] { return log.contains("[LogUpload] requestLogUploadUrl failure"); }, 30000));
    EXPECT_TRUE(toasts_.isEmpty());
}

TEST_F(LogUploadFlow, WithoutAServiceTheUserIsToldAndNothingIsSent)
{
    HomeManger::shared().storage().remove(LogServiceSettings::kAPIKeyKey);
    LogUpload::uploadLogFile();
    EXPECT_EQ(toasts_, QStringList{Localization::localized("UploadLogNotConfigured")});
    EXPECT_FALSE(QFile::exists(archivePath()));
    EXPECT_TRUE(service_.requests().empty());
}

TEST_F(LogUploadFlow, ASecondRequestInTheSameSecondStopsAtTheArchive)
{
    LogUpload::uploadLogFile();
    LogUpload::uploadLogFile();
    ASSERT_TRUE(test::waitUntil([this] { return !toasts_.isEmpty(); }, 30000));
    // The second one made no archive, so it asked nothing.
    EXPECT_EQ(service_.count("POST"), 1);
    EXPECT_EQ(toasts_.size(), 1);
}

TEST_F(LogUploadFlow, AFolderWithoutLogsSendsAnEmptyArchive)
{
    QTemporaryDir empty;
    LogUpload::environment().logFolder = empty.path();
    LogUpload::uploadLogFile();
    ASSERT_TRUE(test::waitUntil([this] { return !toasts_.isEmpty(); }, 30000));
    ASSERT_EQ(service_.uploads().size(), 1u);
    EXPECT_EQ(zipEntries(QByteArray::fromStdString(service_.uploads().front().body)), QStringList());
}
