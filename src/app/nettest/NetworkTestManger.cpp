#include "app/nettest/NetworkTestManger.h"

#include "platform/foundation/Log.h"
#include "platform/network/UdpSocket.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>

namespace lc {

QByteArray networkTestDatagram(int port, const QString& action)
{
    const QJsonObject object{{QStringLiteral("type"), QLatin1String(kNetworkTestType)},
                             {QStringLiteral("port"), port},
                             {QStringLiteral("action"), action}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

NetworkTestManger::Environment& NetworkTestManger::environment()
{
    static Environment environment;
    return environment;
}

NetworkTestManger& NetworkTestManger::shared()
{
    static NetworkTestManger* manager = new NetworkTestManger;
    return *manager;
}

NetworkTestManger::NetworkTestManger() = default;
NetworkTestManger::~NetworkTestManger() = default;

std::chrono::milliseconds NetworkTestManger::pingTimeLimit(int count)
{
    // One request a second, the last reply waited for up to ten seconds.
    return std::chrono::seconds(std::max(count, 1) + 10);
}

std::optional<PingResult> NetworkTestManger::ping(const QString& host, int count)
{
    QString program = environment().pingProgram;
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(QStringLiteral("ping"));
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(QStringLiteral("ping"), {QStringLiteral("/usr/bin"), QStringLiteral("/bin"),
                                                                         QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (program.isEmpty()) {
        LC_LOG_ERROR("[NetworkTestManger] ping: no ping tool found");
        return std::nullopt;
    }
    QProcess process;
    QProcessEnvironment childEnvironment = QProcessEnvironment::systemEnvironment();
    childEnvironment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(childEnvironment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // "--" keeps a host text that starts with a dash from being read as an option.
    process.start(program, {QStringLiteral("-c"), QString::number(count), QStringLiteral("--"), host});
    if (!process.waitForStarted()) {
        LC_LOG_ERROR("[NetworkTestManger] ping could not be started: {}", process.errorString());
        return std::nullopt;
    }
    if (!process.waitForFinished(static_cast<int>(pingTimeLimit(count).count()))) {
        LC_LOG_ERROR("[NetworkTestManger] ping ran out of time and was stopped");
        process.kill();
        process.waitForFinished();
    }
    const QByteArray bytes = process.readAllStandardOutput();
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        LC_LOG_ERROR("[NetworkTestManger] ping output is not UTF-8");
        return std::nullopt;
    }
    LC_LOG_INFO("[NetworkTestManger] ping result : {}", text);
    return PingResult::parse(text, host);
}

bool NetworkTestManger::sendStartTest(const QString& ipAddress, int port, const QString& action)
{
    udpClient_ = std::make_unique<UdpSocket>();
    QHostAddress address;
    std::optional<UdpSocketFailure> failure;
    if (port < 0 || port > 65535 || !address.setAddress(ipAddress) ||
        address.protocol() != QAbstractSocket::IPv4Protocol)
        failure = UdpSocketFailure{UdpSocketError::sendFailed, 0, QStringLiteral("not an IPv4 address and port")};
    else
        failure = udpClient_->open(std::nullopt);
    if (!failure)
        failure = udpClient_->send(networkTestDatagram(port, action), address, static_cast<quint16>(port));
    if (failure) {
        LC_LOG_ERROR("[NetworkTestManger] Client failed to send message to server: {}", failure->text);
        return false;
    }
    return true;
}

} // namespace lc
