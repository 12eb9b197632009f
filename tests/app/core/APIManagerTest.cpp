#include "app/core/APIManager.h"

#include "FreshProfile.h"
#include "LocalHttpService.h"
#include "TestUtil.h"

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

struct JsonOutcome {
    bool done = false;
    std::optional<QJsonObject> answer;
    std::optional<QString> error;
    std::optional<int> status;
};

class LogServiceClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service_.start());
        configure(service_.address(), kKey);
    }

    static void configure(const QString& address, const QString& key)
    {
        UserDefaults& defaults = HomeManger::shared().storage();
        defaults.set(LogServiceSettings::kAddressKey, address);
        defaults.set(LogServiceSettings::kAPIKeyKey, key);
    }

    JsonOutcome requestAddress(const QJsonObject& body)
    {
        JsonOutcome outcome;
        APIManager::requestUploadURL(
            body,
            [&outcome](const QJsonObject& answer) {
                outcome.answer = answer;
                outcome.done = true;
            },
            [&outcome](std::optional<QString> error, std::optional<int> status) {
                outcome.error = error;
                outcome.status = status;
                outcome.done = true;
            });
        EXPECT_TRUE(test::waitUntil([&outcome] { return outcome.done; }, 30000));
        return outcome;
    }

    test::FreshProfile profile_;
    FakeLogService service_{kKey.toStdString()};
};

} // namespace

TEST(SignedHeaders, SignTheWholeSecondsWithTheKey)
{
    struct Case {
        double now;
        const char* time;
    };
    const Case cases[] = {{1700000000.9, "1700000000"}, {1700000001.0, "1700000001"}, {999999999.999, "999999999"}};
    for (const Case& c : cases) {
        const APIManager::Headers headers = APIManager::signedHeaders(kKey, c.now);
        EXPECT_EQ(headers.value("Signature-Time"), c.time);
        const QString signature = headers.value("Signature");
        EXPECT_EQ(signature.size(), 44);
        EXPECT_TRUE(signature.endsWith('='));
        EXPECT_EQ(signature.toStdString(), LocalHttpService::signature(kKey.toStdString(), c.time));
    }
}

TEST_F(LogServiceClient, TheAddressRequestIsASignedJsonPost)
{
    const QJsonObject body{{"site", "ww"}, {"size", 2}};
    const JsonOutcome outcome = requestAddress(body);
    ASSERT_TRUE(outcome.answer) << (outcome.status ? *outcome.status : -1);
    ASSERT_EQ(service_.count("POST"), 1);
    const LocalHttpService::Request request = service_.requests().front();
    EXPECT_EQ(request.path, "/api/v1/log/upload");
    EXPECT_TRUE(LocalHttpService::isSignedWith(request, kKey.toStdString()));
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object(), body);
    EXPECT_EQ(request.body.find('\n'), std::string::npos) << "compact JSON";
    EXPECT_TRUE(outcome.answer->value("upload_url").isString());
}

TEST_F(LogServiceClient, EveryAnswerOfTheAddressRequestReachesTheRightCallback)
{
    struct Case {
        const char* name;
        int status;
        const char* body;
        bool success;
        bool error;
    };
    const Case cases[] = {
        {"object", 200, R"({"upload_url":"http://x/y"})", true, false},
        {"empty body", 200, "", false, false},
        {"array", 200, "[1,2]", false, false},
        {"bare value", 201, "5", false, false},
        {"html", 200, "<html>ok</html>", false, false},
        {"refused with a JSON error", 403, R"({"error":"no"})", false, false},
        {"refused with a page", 403, "<html>no</html>", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service_.answerAddressRequest({c.status, c.body});
        const JsonOutcome outcome = requestAddress({});
        EXPECT_EQ(outcome.answer.has_value(), c.success);
        if (!c.success) {
            EXPECT_EQ(outcome.status, c.status);
            EXPECT_EQ(outcome.error.has_value(), c.error);
        }
    }
}

TEST_F(LogServiceClient, AServiceThatCannotBeReachedGivesAnErrorWithoutStatus)
{
    configure(QStringLiteral("http://127.0.0.1:%1").arg(LocalHttpService::unusedPort()), kKey);
    LogCapture log;
    const JsonOutcome outcome = requestAddress({});
    EXPECT_FALSE(outcome.answer);
    EXPECT_TRUE(outcome.error);
    EXPECT_FALSE(outcome.status);
    EXPECT_TRUE(log.contains("[APIManager] status code nil"));
}

TEST_F(LogServiceClient, NothingIsSentWithoutAServiceOrAKey)
{
    for (const auto& [address, key] : {std::pair{QString(), kKey}, std::pair{service_.address(), QString()},
                                       std::pair{QStringLiteral("ftp://127.0.0.1/"), kKey}}) {
        configure(address, key);
        const JsonOutcome outcome = requestAddress({});
        EXPECT_FALSE(outcome.answer);
        EXPECT_FALSE(outcome.status);
    }
    EXPECT_EQ(service_.requests().size(), 0u);
}

TEST_F(LogServiceClient, TheLogNeverShowsTheSignatureOrTheKey)
{
    LogCapture log;
    requestAddress({{"site", "ww"}});
    bool sawHeaders = false;
    const std::string signature = service_.requests().front().header("Signature");
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find(signature), std::string::npos) << line;
        EXPECT_EQ(line.find(kKey.toStdString()), std::string::npos) << line;
        sawHeaders = sawHeaders || line.rfind("[APIManager] header: ", 0) == 0;
    }
    EXPECT_TRUE(sawHeaders);
}

TEST_F(LogServiceClient, TheUploadIsASignedPutOfTheFileJudgedByItsStatusAlone)
{
    QTemporaryDir dir;
    const QByteArray archive(5000, 'z');
    const QString path = writeFile(dir, "logs.zip", archive);
    struct Case {
        const char* name;
        int status;
        const char* body;
        bool success;
    };
    const Case cases[] = {
        {"empty answer", 200, "", true},
        {"not JSON", 204, "", true},
        {"page", 200, "<html>stored</html>", true},
        {"refused", 403, R"({"error":"no"})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service_.answerUpload({c.status, c.body, "text/plain"});
        std::optional<bool> succeeded;
        APIManager::uploadFile(path, service_.address() + "/archives/logs.zip", [&succeeded] { succeeded = true; },
                               [&succeeded](std::optional<QString>) { succeeded = false; });
        ASSERT_TRUE(test::waitUntil([&succeeded] { return succeeded.has_value(); }, 30000));
        EXPECT_EQ(*succeeded, c.success);
        const LocalHttpService::Request put = service_.uploads().back();
        EXPECT_TRUE(LocalHttpService::isSignedWith(put, kKey.toStdString()));
        EXPECT_EQ(put.header("Content-Type"), "application/zip");
        EXPECT_EQ(put.header("Accept"), "application/json");
        EXPECT_EQ(QByteArray::fromStdString(put.body), archive);
    }
}

TEST_F(LogServiceClient, AnUploadAddressThatIsNoWebAddressIsNeverUsed)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "logs.zip", "zip");
    const QString target = dir.path() + "/written-by-upload";
    for (const QString& address : {QUrl::fromLocalFile(target).toString(), QStringLiteral("ftp://127.0.0.1/x"),
                                   QStringLiteral("not a url")}) {
        std::optional<bool> succeeded;
        APIManager::uploadFile(path, address, [&succeeded] { succeeded = true; },
                               [&succeeded](std::optional<QString>) { succeeded = false; });
        ASSERT_TRUE(test::waitUntil([&succeeded] { return succeeded.has_value(); }, 30000));
        EXPECT_FALSE(*succeeded) << address.toStdString();
    }
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(service_.uploads().size(), 0u);

    // After a secure exchange a plain address is refused as well.
    configure(QStringLiteral("https://logs.invalid"), kKey);
    std::optional<bool> succeeded;
    APIManager::uploadFile(path, service_.address() + "/archives/x.zip", [&succeeded] { succeeded = true; },
                           [&succeeded](std::optional<QString>) { succeeded = false; });
    ASSERT_TRUE(test::waitUntil([&succeeded] { return succeeded.has_value(); }, 30000));
    EXPECT_FALSE(*succeeded);
    EXPECT_EQ(service_.uploads().size(), 0u);
}

TEST(FileSize, IsTheSizeInBytesAndZeroWhenUnreadable)
{
    QTemporaryDir dir;
    EXPECT_EQ(APIManager::fileSize(writeFile(dir, "a", QByteArray(1023, 'a'))), 1023u);
    LogCapture log;
    EXPECT_EQ(APIManager::fileSize(dir.path() + "/missing"), 0u);
    EXPECT_TRUE(log.contains("[APIManager] FileAttribute error: " + (dir.path() + "/missing").toStdString()
                             + " cannot be read"));
}
