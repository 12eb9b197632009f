#include "platform/audio/AudioDeviceList.h"

#include "PrivatePipeWire.h"
#include "TestUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include <dlfcn.h>

using namespace lc;
using lc::test::PrivatePipeWire;

namespace {

// One line of `pactl list short sinks|sources`: index, name.
QStringList pactlShort(const PrivatePipeWire& pipewire, const char* kind, bool skipMonitors)
{
    std::string output;
    EXPECT_EQ(pipewire.run({"pactl", "list", "short", kind}, &output), 0) << output;
    QStringList rows;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        const QStringList fields = QString::fromStdString(line).split('\t');
        if (fields.size() < 2 || (skipMonitors && fields[1].endsWith(".monitor")))
            continue;
        rows << fields[0] + ' ' + fields[1];
    }
    return rows;
}

QString pactlValue(const PrivatePipeWire& pipewire, const char* command)
{
    std::string output;
    pipewire.run({"pactl", command}, &output);
    return QString::fromStdString(output).trimmed();
}

QStringList rowsOf(const QList<AudioDevice>& devices, AudioDirection direction)
{
    QStringList rows;
    for (const AudioDevice& device : devices)
        if (device.direction == direction)
            rows << QString::number(device.index) + ' ' + device.name;
    return rows;
}

class PulseAudioDevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        LC_START_PRIVATE_PIPEWIRE(pipewire_);
        for (const auto& [name, description, sourceClass] :
             {std::tuple{"desk_speakers", "Desk Speakers", false}, std::tuple{"headset", "USB Headset", false},
              std::tuple{"desk_mic", "Desk Microphone", true}}) {
            std::vector<std::string> argv{"pactl", "load-module", "module-null-sink", std::string("sink_name=") + name,
                                          std::string("sink_properties='device.description=\"") + description + "\"'"};
            if (sourceClass)
                argv.push_back("media.class=Audio/Source/Virtual");
            std::string output;
            ASSERT_EQ(pipewire_.run(argv, &output), 0) << output;
        }
        list_ = std::make_unique<PulseAudioDeviceList>(QString::fromStdString(pipewire_.pulseServer()));
        // The server announces new devices a little after the module loads.
        ASSERT_TRUE(test::waitUntil([this] {
            const auto devices = list_->devices();
            return devices && devices->size() == 3;
        }, 20000));
    }

    PrivatePipeWire pipewire_;
    std::unique_ptr<PulseAudioDeviceList> list_;
};

} // namespace

TEST_F(PulseAudioDevices, ListsWhatPactlListsWithTheDescriptionsPeopleSee)
{
    const QList<AudioDevice> devices = *list_->devices();
    EXPECT_EQ(rowsOf(devices, AudioDirection::output), pactlShort(pipewire_, "sinks", false));
    EXPECT_EQ(rowsOf(devices, AudioDirection::input), pactlShort(pipewire_, "sources", true));
    QStringList descriptions;
    for (const AudioDevice& device : devices)
        descriptions << device.description;
    EXPECT_EQ(descriptions, (QStringList{"Desk Speakers", "USB Headset", "Desk Microphone"}));
    // Outputs come first.
    EXPECT_EQ(devices.first().direction, AudioDirection::output);
    EXPECT_EQ(devices.last().direction, AudioDirection::input);
}

TEST_F(PulseAudioDevices, DefaultsAreReadAndSetAsPactlSeesThem)
{
    ASSERT_TRUE(list_->setDefaultDevice(AudioDirection::output, "headset"));
    ASSERT_TRUE(list_->setDefaultDevice(AudioDirection::input, "desk_mic"));
    // The session manager takes the choice over a moment later.
    EXPECT_TRUE(test::waitUntil([this] { return pactlValue(pipewire_, "get-default-sink") == "headset"; }, 20000));
    EXPECT_TRUE(test::waitUntil([this] { return pactlValue(pipewire_, "get-default-source") == "desk_mic"; }, 20000));
    EXPECT_TRUE(test::waitUntil([this] { return list_->defaultDevice(AudioDirection::output) == QString("headset"); }, 20000));
    EXPECT_EQ(list_->defaultDevice(AudioDirection::input), QString("desk_mic"));

    ASSERT_TRUE(list_->setDefaultDevice(AudioDirection::output, "desk_speakers"));
    EXPECT_TRUE(test::waitUntil([this] { return pactlValue(pipewire_, "get-default-sink") == "desk_speakers"; }, 20000));
}

TEST(PulseAudioDeviceList, AServerThatCannotBeReachedGivesNothing)
{
    PulseAudioDeviceList list(QStringLiteral("unix:/nonexistent/pulse/native"));
    EXPECT_FALSE(list.devices());
    EXPECT_FALSE(list.defaultDevice(AudioDirection::output));
    EXPECT_FALSE(list.setDefaultDevice(AudioDirection::output, "anything"));
}

namespace {

bool pulseLibraryLoaded()
{
    void* library = dlopen("libpulse.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (library)
        dlclose(library);
    return library != nullptr;
}

// The variables that name a server or the folders the library looks in, set for one test and put back.
class SoundServerEnvironment {
public:
    explicit SoundServerEnvironment(const QString& root)
    {
        for (const char* name : kNames) {
            saved_.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
            qunsetenv(name);
        }
        qputenv("HOME", QFile::encodeName(root));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + "/runtime"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + "/config"));
    }
    ~SoundServerEnvironment()
    {
        for (const Saved& variable : saved_) {
            if (variable.set)
                qputenv(variable.name, variable.value);
            else
                qunsetenv(variable.name);
        }
    }

private:
    static constexpr const char* kNames[] = {"PULSE_SERVER", "PULSE_CLIENTCONFIG", "PULSE_RUNTIME_PATH", "HOME",
                                             "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME"};
    struct Saved {
        const char* name;
        bool set;
        QByteArray value;
    };
    std::vector<Saved> saved_;
};

} // namespace

// A profile of the test's own, in which no server runs and no setting names one.
class ClientSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (pulseLibraryLoaded())
            GTEST_SKIP() << "the client library was loaded before this test";
        ASSERT_TRUE(root_.isValid());
        ASSERT_TRUE(QDir().mkpath(root_.path() + "/runtime") && QDir().mkpath(root_.path() + "/config/pulse"));
        environment_ = std::make_unique<SoundServerEnvironment>(root_.path());
    }

    QTemporaryDir root_;
    std::unique_ptr<SoundServerEnvironment> environment_;
};

TEST_F(ClientSettings, WithNoServerToConnectToTheClientLibraryIsNotLoaded)
{
    if (QFileInfo::exists("/run/pulse/native") || QFileInfo::exists("/var/run/pulse/native"))
        GTEST_SKIP() << "a system-wide sound server runs here";
    PulseAudioDeviceList list;
    // A commented-out server names none.
    test::writeFile(root_, "config/pulse/client.conf", "; default-server = tcp:localhost\nautospawn = no\n");
    EXPECT_FALSE(list.devices());
    EXPECT_FALSE(list.defaultDevice(AudioDirection::input));
    EXPECT_FALSE(list.setDefaultDevice(AudioDirection::output, "anything"));
    EXPECT_FALSE(pulseLibraryLoaded());

    // A socket where a user's server makes it: the library is asked (it finds nothing answering there).
    ASSERT_TRUE(QDir().mkpath(root_.path() + "/runtime/pulse"));
    test::writeFile(root_, "runtime/pulse/native", "");
    EXPECT_FALSE(list.devices());
    EXPECT_TRUE(pulseLibraryLoaded());
}

TEST_F(ClientSettings, AServerNamedInTheClientSettingsIsAsked)
{
    test::writeFile(root_, "config/pulse/client.conf", "default-server = unix:" + root_.path().toUtf8() + "/nothing\n");
    EXPECT_FALSE(PulseAudioDeviceList().devices());
    EXPECT_TRUE(pulseLibraryLoaded());
}

TEST(FakeAudioDeviceList, KeepsOutputsFirstAndAcceptsOnlyItsOwnDevicesAsDefaults)
{
    FakeAudioDeviceList fake;
    fake.add("mic", "Microphone", AudioDirection::input);
    fake.add("speakers", "Speakers", AudioDirection::output);
    const QList<AudioDevice> devices = *fake.devices();
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices[0].name, "speakers");
    EXPECT_TRUE(fake.setDefaultDevice(AudioDirection::output, "speakers"));
    EXPECT_FALSE(fake.setDefaultDevice(AudioDirection::output, "mic"));
    EXPECT_EQ(fake.defaultDevice(AudioDirection::output), QString("speakers"));
    fake.reachable = false;
    EXPECT_FALSE(fake.devices());
}
