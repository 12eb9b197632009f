#include "app/core/Audio.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

using namespace lc;
using lc::test::LogCapture;

namespace {

constexpr auto kOutput = AudioDirection::output;
constexpr auto kInput = AudioDirection::input;

class AudioQueries : public ::testing::Test {
protected:
    void SetUp() override { AudioDeviceList::setShared(&devices_); }
    void TearDown() override { AudioDeviceList::setShared(nullptr); }

    static QStringList names(const QList<AudioDevice>& devices)
    {
        QStringList result;
        for (const AudioDevice& device : devices)
            result << device.name;
        return result;
    }

    FakeAudioDeviceList devices_;
};

} // namespace

TEST_F(AudioQueries, OutputsAndInputsAreListedApartInTheServersOrder)
{
    devices_.add("builtin_out", "Built-in Speakers", kOutput);
    devices_.add("headset_out", "USB Headset", kOutput);
    devices_.add("headset_in", "USB Headset Microphone", kInput);
    devices_.add("builtin_in", "Built-in Microphone", kInput);

    EXPECT_EQ(names(Audio::getOutputDevices()), (QStringList{"builtin_out", "headset_out"}));
    EXPECT_EQ(names(Audio::getInputDevices()), (QStringList{"headset_in", "builtin_in"}));
    EXPECT_EQ(names(Audio::getDeviceIDs()), (QStringList{"builtin_out", "headset_out", "headset_in", "builtin_in"}));
}

TEST_F(AudioQueries, TheOutputListingLogsEveryDeviceItSees)
{
    devices_.add("out", "Speakers", kOutput);
    devices_.add("in", "Microphone", kInput);
    LogCapture log;
    Audio::getOutputDevices();
    EXPECT_TRUE(log.contains("[Audio] Output DevicesID : 0, DeviceName : Speakers"));
    EXPECT_TRUE(log.contains("[Audio] Output DevicesID : 0, DeviceName : Microphone"));
}

TEST_F(AudioQueries, TheVirtualDevicesAreInstalledOnlyWhenBothArePresent)
{
    struct Case {
        const char* name;
        bool speakers;
        bool microphone;
        bool microphoneAsOutput;
        bool installed;
    };
    const Case cases[] = {
        {"none", false, false, false, false},
        {"only the speakers", true, false, false, false},
        {"only the microphone", false, true, false, false},
        {"both", true, true, false, true},
        // The microphone is an input: an output of that name is some other device.
        {"a microphone-named output", true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAudioDeviceList devices;
        AudioDeviceList::setShared(&devices);
        devices.add("builtin_in", "Built-in Microphone", kInput);
        if (c.microphone)
            devices.add("lumacaster2_microphone", Audio::kVirtualMicrophoneName, kInput);
        devices.add("builtin_out", "Built-in Speakers", kOutput);
        if (c.speakers)
            devices.add("lumacaster2_speakers", Audio::kVirtualSpeakersName, kOutput);
        if (c.microphoneAsOutput)
            devices.add("odd", Audio::kVirtualMicrophoneName, kOutput);
        EXPECT_EQ(Audio::isVirtualAudioInstalled(), c.installed);
    }
    AudioDeviceList::setShared(&devices_);
    devices_.reachable = false;
    EXPECT_FALSE(Audio::isVirtualAudioInstalled());
}

TEST_F(AudioQueries, ResettingTheDefaultsPassesOverTheVirtualDevices)
{
    devices_.add("lumacaster2_speakers", Audio::kVirtualSpeakersName, kOutput);
    devices_.add("builtin_out", "Built-in Speakers", kOutput);
    devices_.add("headset_out", "USB Headset", kOutput);
    devices_.add("lumacaster2_microphone", Audio::kVirtualMicrophoneName, kInput);
    devices_.add("builtin_in", "Built-in Microphone", kInput);
    devices_.defaultOutput = "lumacaster2_speakers";
    devices_.defaultInput = "lumacaster2_microphone";

    Audio::setDefaultDevices();
    EXPECT_EQ(devices_.defaultOutput, QString("builtin_out"));
    EXPECT_EQ(devices_.defaultInput, QString("builtin_in"));
}

TEST_F(AudioQueries, ADirectionWithoutARealDeviceKeepsItsDefault)
{
    devices_.add("lumacaster2_speakers", Audio::kVirtualSpeakersName, kOutput);
    devices_.add("lumacaster2_microphone", Audio::kVirtualMicrophoneName, kInput);
    devices_.add("headset_out", "USB Headset", kOutput);
    devices_.defaultOutput = "lumacaster2_speakers";
    devices_.defaultInput = "lumacaster2_microphone";

    Audio::setDefaultDevices();
    EXPECT_EQ(devices_.defaultOutput, QString("headset_out"));
    EXPECT_EQ(devices_.defaultInput, QString("lumacaster2_microphone"));
    EXPECT_EQ(devices_.setDefaultCalls, 1);
}

TEST_F(AudioQueries, TheDefaultInputsNameIsTheOnePeopleSee)
{
    devices_.add("builtin_in", "Built-in Microphone", kInput);
    devices_.defaultInput = "builtin_in";
    EXPECT_EQ(Audio::getCurrentDeviceName(), QString("Built-in Microphone"));

    LogCapture log;
    devices_.defaultInput.reset();
    EXPECT_FALSE(Audio::getCurrentDeviceName());
    EXPECT_TRUE(log.contains("[Audio] Unable to fetch the default input device."));
}
