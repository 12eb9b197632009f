// lumacaster2-board-sim: the fake board as a program, to try the application without a board.
// It listens on the control port, answers "hi" with "ack", plays the board's side of the handshake and
// prints every line it receives. Type a line on standard input to send it to the connected client.

#include "FakeBoard.h"
#include "app/core/PairCode.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

namespace {

// Pairing codes typed by the user must not end up on a terminal or in a recording.
QString masked(const QString& line)
{
    QJsonObject message = QJsonDocument::fromJson(line.toUtf8()).object();
    if (message.isEmpty())
        return line;
    for (auto it = message.begin(); it != message.end(); ++it)
        if (it.key().contains(QLatin1String("password"), Qt::CaseInsensitive) ||
            it.key().contains(QLatin1String("pwd"), Qt::CaseInsensitive))
            it.value() = QStringLiteral("***");
    return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("lumacaster2-board-sim");

    QCommandLineParser parser;
    parser.setApplicationDescription("A simulated board for Lumacaster2: speaks the control channel on TCP.");
    parser.addHelpOption();
    const QCommandLineOption portOption("port", "Control port to listen on (default 8888).", "port", "8888");
    const QCommandLineOption addressOption("address", "Address to listen on (default 127.0.0.1).", "address",
                                           "127.0.0.1");
    const QCommandLineOption nameOption("name", "Board name sent in hostInfo.", "name", "Board Sim");
    const QCommandLineOption noAckOption("no-ack", "Never answer \"hi\" (the client loses the board).");
    const QCommandLineOption ackDelayOption("ack-delay-ms", "Delay before each \"ack\".", "ms", "0");
    const QCommandLineOption passwordOption("password", "Ask for the pairing code during the handshake.");
    const QCommandLineOption silentOption("no-host-info", "Never answer clientInfo (the handshake stalls).");
    const QCommandLineOption matchCodeOption("match-code", "Protocol generation announced in hostInfo (this client speaks 9).",
                                             "code");
    const QCommandLineOption hostInfoOption("host-info",
                                            "More keys of hostInfo, as a JSON object (what the board supports: "
                                            "{\"isSupportByom\": true, \"uid\": \"b1\"}).",
                                            "json");
    parser.addOptions({portOption, addressOption, nameOption, noAckOption, ackDelayOption, passwordOption,
                       silentOption, matchCodeOption, hostInfoOption});
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "invalid port: %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }
    QHostAddress address;
    if (!address.setAddress(parser.value(addressOption))) {
        std::fprintf(stderr, "invalid address: %s\n", qPrintable(parser.value(addressOption)));
        return 2;
    }

    lc::test::FakeBoard board(address, static_cast<quint16>(port));
    auto& script = board.script();
    script.name = parser.value(nameOption);
    script.answerHi = !parser.isSet(noAckOption);
    script.ackDelay = lc::Duration(parser.value(ackDelayOption).toLongLong());
    script.askPassword = parser.isSet(passwordOption);
    script.answerClientInfo = !parser.isSet(silentOption);
    if (parser.isSet(matchCodeOption)) {
        bool codeOk = false;
        script.matchCode = parser.value(matchCodeOption).toLongLong(&codeOk);
        if (!codeOk) {
            std::fprintf(stderr, "invalid match code: %s\n", qPrintable(parser.value(matchCodeOption)));
            return 2;
        }
    }
    if (parser.isSet(hostInfoOption)) {
        const QJsonDocument extras = QJsonDocument::fromJson(parser.value(hostInfoOption).toUtf8());
        if (!extras.isObject()) {
            std::fprintf(stderr, "--host-info is not a JSON object\n");
            return 2;
        }
        script.hostInfoExtras = extras.object();
    }
    QTextStream out(stdout);
    script.onLine = [&out](const QString& line) {
        out << "<- " << masked(line) << Qt::endl;
    };
    if (!board.listen()) {
        std::fprintf(stderr, "cannot listen on %s:%u\n", qPrintable(address.toString()), port);
        return 1;
    }
    out << "board-sim listening on " << address.toString() << ':' << board.port() << Qt::endl;
    // It does not answer the discovery broadcast: the user types this code in the window.
    out << "pairing code: " << lc::pairCodeFromIP(address.toString()) << Qt::endl;
    if (script.askPassword)
        out << "password: " << script.password << Qt::endl;

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t read = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (read <= 0) {
            input.setEnabled(false);
            return;
        }
        const QByteArray lines(buffer, static_cast<qsizetype>(read));
        for (const QByteArray& line : lines.split('\n'))
            if (!line.trimmed().isEmpty()) {
                board.sendLine(QString::fromUtf8(line));
                out << "-> " << masked(QString::fromUtf8(line)) << Qt::endl;
            }
    });
    return QCoreApplication::exec();
}
