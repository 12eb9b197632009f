// How a run ends with the control channel at work: the connection is closed and its thread has ended
// before the application object is gone, whatever the channel was doing, and the board's socket is not
// left open behind. Each row is a program of its own that ends in that state (its exit is what is tested).

#include <QProcess>

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct Ending {
    const char* state;
};

void PrintTo(const Ending& row, std::ostream* out) { *out << row.state; }

class ChannelExitTest : public ::testing::TestWithParam<Ending> {};

TEST_P(ChannelExitTest, TheConnectionAndItsThreadEndBeforeTheApplicationObject)
{
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(LC_TEST_CHANNEL_EXIT), {QString::fromLatin1(GetParam().state)});
    ASSERT_TRUE(program.waitForStarted());
    // Nothing of the test is connected meanwhile; the limit is for a program that hangs at its end.
    ASSERT_TRUE(program.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(program.readAll());
    ASSERT_EQ(program.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("ending while %1").arg(QString::fromLatin1(GetParam().state))))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QLatin1String("after the application: 0 connection threads, 0 sockets to the board")))
        << output.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Endings, ChannelExitTest,
                         ::testing::Values(Ending{"closing"}, Ending{"connected"}, Ending{"connecting"}),
                         [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.state); });

} // namespace
