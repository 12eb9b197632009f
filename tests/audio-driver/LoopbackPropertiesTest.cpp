// Both builds answer the whole property table: HasProperty, settable, size and value; short buffers
// truncate lists; wrong objects, selectors and sizes give their status codes.

#include "TestHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace lc::test {
namespace {

constexpr uint32_t kGlobal = kLCHalScopeGlobal;
constexpr uint32_t kIn = kLCHalScopeInput;
constexpr uint32_t kOut = kLCHalScopeOutput;

enum class Shape { scalar, list, wholeOrNone, string };

struct Expected {
    std::vector<uint8_t> bytes;
    Shape shape = Shape::scalar;
    std::string text; // for strings: what the pointer points at
};

template <typename T>
Expected scalar(const T& value)
{
    Expected e;
    e.bytes.resize(sizeof value);
    std::memcpy(e.bytes.data(), &value, sizeof value);
    return e;
}

Expected ids(std::initializer_list<uint32_t> list)
{
    Expected e;
    for (uint32_t id : list) {
        const auto* p = reinterpret_cast<const uint8_t*>(&id);
        e.bytes.insert(e.bytes.end(), p, p + 4);
    }
    e.shape = Shape::list;
    return e;
}

Expected text(const std::string& s)
{
    Expected e;
    e.bytes.resize(8);
    e.shape = Shape::string;
    e.text = s;
    return e;
}

template <typename T>
Expected wholeOrNone(const T& value)
{
    Expected e = scalar(value);
    e.shape = Shape::wholeOrNone;
    return e;
}

Expected stereoLayout()
{
    std::vector<uint8_t> bytes(12 + 2 * 20, 0);
    const uint32_t header[3] = {kLCHalLayoutTagUseChannelDescriptions, 0, 2};
    std::memcpy(bytes.data(), header, sizeof header);
    const uint32_t left = kLCHalChannelLabelLeft;
    const uint32_t right = kLCHalChannelLabelRight;
    std::memcpy(bytes.data() + 12, &left, 4);
    std::memcpy(bytes.data() + 32, &right, 4);
    Expected e;
    e.bytes = bytes;
    return e;
}

LCHalRangedFormat rangedStereo()
{
    LCHalRangedFormat ranged{};
    ranged.format = floatFormat(48000, 2);
    ranged.sampleRateRange = {48000, 48000};
    return ranged;
}

struct Row {
    const char* label;
    LCHalObjectID object;
    uint32_t selector;
    uint32_t scope;
    bool has;
    bool settable;
    std::function<Expected(const LoopbackBuild&)> value;
};

std::vector<Row> table()
{
    using B = const LoopbackBuild&;
    auto fixed = [](Expected e) { return [e](B) { return e; }; };
    const uint32_t one = 1;
    const uint32_t zero = 0;
    std::vector<Row> rows = {
        {"plug-in base class", kPlugIn, kLCHalPropertyBaseClass, kGlobal, true, false, fixed(scalar(kLCHalObjectClassID))},
        {"plug-in class", kPlugIn, kLCHalPropertyClass, kGlobal, true, false, fixed(scalar(kLCHalPlugInClassID))},
        {"plug-in owner", kPlugIn, kLCHalPropertyOwner, kGlobal, true, false, fixed(scalar(zero))},
        {"plug-in manufacturer", kPlugIn, kLCHalPropertyManufacturer, kGlobal, true, false,
         [](B b) { return text(b.plugInManufacturer); }},
        {"plug-in owned objects", kPlugIn, kLCHalPropertyOwnedObjects, kGlobal, true, false, fixed(ids({2}))},
        {"plug-in device list", kPlugIn, kLCHalPropertyDeviceList, kGlobal, true, false, fixed(ids({2}))},
        {"plug-in resource bundle", kPlugIn, kLCHalPropertyResourceBundle, kGlobal, true, false, fixed(text(""))},
        {"plug-in in the output scope", kPlugIn, kLCHalPropertyClass, kOut, false, false, fixed(scalar(kLCHalPlugInClassID))},

        {"device base class", kDevice, kLCHalPropertyBaseClass, kGlobal, true, false, fixed(scalar(kLCHalObjectClassID))},
        {"device class", kDevice, kLCHalPropertyClass, kGlobal, true, false, fixed(scalar(kLCHalDeviceClassID))},
        {"device owner", kDevice, kLCHalPropertyOwner, kGlobal, true, false, fixed(scalar(one))},
        {"device name", kDevice, kLCHalPropertyName, kGlobal, true, false, [](B b) { return text(b.deviceName); }},
        {"device manufacturer", kDevice, kLCHalPropertyManufacturer, kGlobal, true, false,
         [](B b) { return text(b.deviceName); }},
        {"device owned objects, global", kDevice, kLCHalPropertyOwnedObjects, kGlobal, true, false, fixed(ids({3, 4, 5}))},
        {"device owned objects, input", kDevice, kLCHalPropertyOwnedObjects, kIn, true, false, fixed(ids({3}))},
        {"device owned objects, output", kDevice, kLCHalPropertyOwnedObjects, kOut, true, false, fixed(ids({4, 5}))},
        {"device UID", kDevice, kLCHalPropertyDeviceUID, kGlobal, true, false, [](B b) { return text(b.deviceUID); }},
        {"device model UID", kDevice, kLCHalPropertyModelUID, kGlobal, true, false, [](B b) { return text(b.modelUID); }},
        {"device transport", kDevice, kLCHalPropertyTransportType, kGlobal, true, false, fixed(scalar(kLCHalTransportTypeVirtual))},
        {"device related devices", kDevice, kLCHalPropertyRelatedDevices, kGlobal, true, false, fixed(ids({2}))},
        {"device clock domain", kDevice, kLCHalPropertyClockDomain, kGlobal, true, false, fixed(scalar(zero))},
        {"device is alive", kDevice, kLCHalPropertyDeviceIsAlive, kGlobal, true, false, fixed(scalar(one))},
        {"device is running", kDevice, kLCHalPropertyDeviceIsRunning, kGlobal, true, false, fixed(scalar(zero))},
        {"device can be default, output", kDevice, kLCHalPropertyDeviceCanBeDefault, kOut, true, false, fixed(scalar(one))},
        {"device can be default, input", kDevice, kLCHalPropertyDeviceCanBeDefault, kIn, true, false, fixed(scalar(one))},
        {"device can be default, global", kDevice, kLCHalPropertyDeviceCanBeDefault, kGlobal, false, false, {}},
        {"device can be system default, input", kDevice, kLCHalPropertyDeviceCanBeSystemDefault, kIn, true, false,
         fixed(scalar(one))},
        {"device can be system default, global", kDevice, kLCHalPropertyDeviceCanBeSystemDefault, kGlobal, false, false, {}},
        {"device latency, output", kDevice, kLCHalPropertyLatency, kOut, true, false,
         [](B b) { return scalar(b.outputLatency); }},
        {"device latency, input", kDevice, kLCHalPropertyLatency, kIn, true, false, fixed(scalar(zero))},
        {"device latency, global", kDevice, kLCHalPropertyLatency, kGlobal, true, false, fixed(scalar(zero))},
        {"device safety offset", kDevice, kLCHalPropertySafetyOffset, kOut, true, false, fixed(scalar(zero))},
        {"device streams, global", kDevice, kLCHalPropertyStreams, kGlobal, true, false, fixed(ids({3, 4}))},
        {"device streams, input", kDevice, kLCHalPropertyStreams, kIn, true, false, fixed(ids({3}))},
        {"device streams, output", kDevice, kLCHalPropertyStreams, kOut, true, false, fixed(ids({4}))},
        {"device controls", kDevice, kLCHalPropertyControlList, kGlobal, true, false, fixed(ids({5}))},
        {"device nominal rate", kDevice, kLCHalPropertyNominalSampleRate, kGlobal, true, true, fixed(scalar(48000.0))},
        {"device available rates", kDevice, kLCHalPropertyAvailableNominalSampleRates, kGlobal, true, false,
         fixed(wholeOrNone(LCHalValueRange{48000, 48000}))},
        {"device is hidden", kDevice, kLCHalPropertyIsHidden, kGlobal, true, false, fixed(scalar(zero))},
        {"device stereo channels, output", kDevice, kLCHalPropertyPreferredChannelsForStereo, kOut, true, false,
         fixed(scalar(std::array<uint32_t, 2>{1, 2}))},
        {"device stereo channels, global", kDevice, kLCHalPropertyPreferredChannelsForStereo, kGlobal, false, false, {}},
        {"device channel layout, input", kDevice, kLCHalPropertyPreferredChannelLayout, kIn, true, false,
         fixed(stereoLayout())},
        {"device channel layout, global", kDevice, kLCHalPropertyPreferredChannelLayout, kGlobal, false, false, {}},
        {"device zero time stamp period", kDevice, kLCHalPropertyZeroTimeStampPeriod, kGlobal, true, false,
         [](B b) { return scalar(b.period); }},
        {"device, other element", kDevice, kLCHalPropertyClass, kGlobal, true, false, fixed(scalar(kLCHalDeviceClassID))},

        {"mute base class", kMute, kLCHalPropertyBaseClass, kGlobal, true, false, fixed(scalar(kLCHalBooleanControlClassID))},
        {"mute class", kMute, kLCHalPropertyClass, kGlobal, true, false, fixed(scalar(kLCHalMuteControlClassID))},
        {"mute owner", kMute, kLCHalPropertyOwner, kGlobal, true, false, fixed(scalar(uint32_t(2)))},
        {"mute owned objects", kMute, kLCHalPropertyOwnedObjects, kGlobal, true, false, fixed(ids({}))},
        {"mute scope", kMute, kLCHalPropertyControlScope, kGlobal, true, false, fixed(scalar(kLCHalScopeOutput))},
        {"mute element", kMute, kLCHalPropertyControlElement, kGlobal, true, false, fixed(scalar(zero))},
        {"mute value", kMute, kLCHalPropertyBooleanValue, kGlobal, true, true, fixed(scalar(zero))},
    };
    for (LCHalObjectID stream : {kInput, kOutput}) {
        const bool input = stream == kInput;
        const std::vector<Row> streamRows = {
            {"stream base class", stream, kLCHalPropertyBaseClass, kGlobal, true, false, fixed(scalar(kLCHalObjectClassID))},
            {"stream class", stream, kLCHalPropertyClass, kGlobal, true, false, fixed(scalar(kLCHalStreamClassID))},
            {"stream owner", stream, kLCHalPropertyOwner, kGlobal, true, false, fixed(scalar(uint32_t(2)))},
            {"stream owned objects", stream, kLCHalPropertyOwnedObjects, kGlobal, true, false, fixed(ids({}))},
            {"stream is active", stream, kLCHalPropertyStreamIsActive, kGlobal, true, true, fixed(scalar(one))},
            {"stream direction", stream, kLCHalPropertyStreamDirection, kGlobal, true, false,
             fixed(scalar(uint32_t(input ? 1 : 0)))},
            {"stream terminal type", stream, kLCHalPropertyTerminalType, kGlobal, true, false, fixed(scalar(kLCHalTerminalTypeLine))},
            {"stream starting channel", stream, kLCHalPropertyStartingChannel, kGlobal, true, false, fixed(scalar(one))},
            {"stream latency", stream, kLCHalPropertyLatency, kGlobal, true, false, fixed(scalar(zero))},
            {"stream virtual format", stream, kLCHalPropertyVirtualFormat, kGlobal, true, true,
             fixed(scalar(floatFormat(48000, 2)))},
            {"stream physical format", stream, kLCHalPropertyPhysicalFormat, kGlobal, true, true,
             fixed(scalar(floatFormat(48000, 2)))},
            {"stream available virtual formats", stream, kLCHalPropertyAvailableVirtualFormats, kGlobal, true, false,
             fixed(wholeOrNone(rangedStereo()))},
            {"stream available physical formats", stream, kLCHalPropertyAvailablePhysicalFormats, kGlobal, true,
             false, fixed(wholeOrNone(rangedStereo()))},
            {"stream in the input scope", stream, kLCHalPropertyClass, kIn, false, false, fixed(scalar(kLCHalStreamClassID))},
        };
        rows.insert(rows.end(), streamRows.begin(), streamRows.end());
    }
    return rows;
}

class LoopbackProperties : public testing::TestWithParam<LoopbackBuild> {
protected:
    TestHost host{GetParam()};
};

TEST_P(LoopbackProperties, AnswerTheWholeTable)
{
    ASSERT_TRUE(host.loaded());
    const LCHalDriverInterface& d = host.calls();
    for (const Row& row : table()) {
        SCOPED_TRACE(std::string(row.label) + " on object " + std::to_string(row.object));
        const LCHalPropertyAddress address{row.selector, row.scope, row.label == std::string("device, other element") ? 7u : 0u};
        EXPECT_EQ(d.HasProperty(host.driver, row.object, 0, &address), row.has);
        bool settable = !row.settable;
        uint32_t size = 12345;
        if (!row.value) {
            // Not answered in this scope.
            EXPECT_EQ(d.IsPropertySettable(host.driver, row.object, 0, &address, &settable), kLCHalUnknownPropertyError);
            EXPECT_EQ(d.GetPropertyDataSize(host.driver, row.object, 0, &address, 0, nullptr, &size),
                      kLCHalUnknownPropertyError);
            continue;
        }
        const Expected want = row.value(GetParam());
        ASSERT_EQ(d.IsPropertySettable(host.driver, row.object, 0, &address, &settable), kLCHalNoError);
        EXPECT_EQ(settable, row.settable);
        ASSERT_EQ(d.GetPropertyDataSize(host.driver, row.object, 0, &address, 0, nullptr, &size), kLCHalNoError);
        EXPECT_EQ(size, want.bytes.size());

        std::vector<uint8_t> out(want.bytes.size() + 16, 0xEE);
        uint32_t outSize = 0;
        ASSERT_EQ(d.GetPropertyData(host.driver, row.object, 0, &address, 0, nullptr, uint32_t(want.bytes.size()),
                                    &outSize, out.data()),
                  kLCHalNoError);
        ASSERT_EQ(outSize, want.bytes.size());
        if (want.shape == Shape::string) {
            LCHalString value = nullptr;
            std::memcpy(&value, out.data(), sizeof value);
            ASSERT_NE(value, nullptr);
            EXPECT_EQ(std::string(value), want.text);
        } else {
            EXPECT_TRUE(std::equal(want.bytes.begin(), want.bytes.end(), out.begin()));
        }
        EXPECT_EQ(out[want.bytes.size()], 0xEE) << "wrote past the size it was given";

        if (want.bytes.empty())
            continue;
        // One byte short.
        const uint32_t shortRoom = uint32_t(want.bytes.size() - 1);
        std::fill(out.begin(), out.end(), 0xEE);
        const LCHalStatus shortStatus =
            d.GetPropertyData(host.driver, row.object, 0, &address, 0, nullptr, shortRoom, &outSize, out.data());
        switch (want.shape) {
        case Shape::list:
            EXPECT_EQ(shortStatus, kLCHalNoError);
            EXPECT_EQ(outSize, want.bytes.size() - 4);
            EXPECT_TRUE(std::equal(want.bytes.begin(), want.bytes.end() - 4, out.begin()));
            break;
        case Shape::wholeOrNone:
            EXPECT_EQ(shortStatus, kLCHalNoError);
            EXPECT_EQ(outSize, 0u);
            break;
        default:
            EXPECT_EQ(shortStatus, kLCHalBadPropertySizeError);
        }
        EXPECT_EQ(out[shortRoom], 0xEE) << "wrote past a short buffer";
    }
}

TEST_P(LoopbackProperties, OwnedObjectsWithRoomForTwo)
{
    uint32_t list[3] = {};
    uint32_t size = 0;
    ASSERT_EQ(host.get(kDevice, kLCHalPropertyOwnedObjects, kGlobal, 8, list, &size), kLCHalNoError);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(list[0], 3u);
    EXPECT_EQ(list[1], 4u);
    EXPECT_EQ(list[2], 0u);
}

TEST_P(LoopbackProperties, TranslatesOnlyItsOwnUID)
{
    struct Case {
        const char* label;
        std::string uid;
        uint32_t qualifierSize;
        bool nullQualifier;
        LCHalStatus status;
        uint32_t device;
    };
    const LoopbackBuild& other = GetParam().isMicrophone ? speakersBuild() : microphoneBuild();
    const std::vector<Case> cases = {
        {"own UID", GetParam().deviceUID, 8, false, kLCHalNoError, 2},
        {"the other build's UID", other.deviceUID, 8, false, kLCHalNoError, 0},
        {"a longer string", std::string(GetParam().deviceUID) + "x", 8, false, kLCHalNoError, 0},
        {"an empty string", "", 8, false, kLCHalNoError, 0},
        {"no qualifier", GetParam().deviceUID, 8, true, kLCHalBadPropertySizeError, 0},
        {"a qualifier of the wrong size", GetParam().deviceUID, 4, false, kLCHalBadPropertySizeError, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LCHalString uid = c.uid.c_str();
        uint32_t device = 99;
        uint32_t size = 0;
        const LCHalStatus status = host.get(kPlugIn, kLCHalPropertyTranslateUIDToDevice, kGlobal, 4, &device, &size,
                                            c.qualifierSize, c.nullQualifier ? nullptr : &uid);
        EXPECT_EQ(status, c.status);
        if (status == kLCHalNoError) {
            EXPECT_EQ(device, c.device);
            EXPECT_EQ(size, 4u);
        }
    }
}

TEST_P(LoopbackProperties, CommonChecksComeFirst)
{
    const LCHalDriverInterface& d = host.calls();
    const LCHalPropertyAddress good{kLCHalPropertyClass, kGlobal, 0};
    const LCHalPropertyAddress unknown{LC_HAL_FOURCC('z', 'z', 'z', 'z'), kGlobal, 0};
    int notADriver = 0;
    auto* wrong = reinterpret_cast<LCHalDriverRef>(&notADriver);
    uint32_t size = 0;
    uint32_t value = 0;
    bool flag = false;
    struct Case {
        const char* label;
        LCHalDriverRef driver;
        LCHalObjectID object;
        const LCHalPropertyAddress* address;
        LCHalStatus status;
    };
    const std::vector<Case> cases = {
        {"wrong driver", wrong, kDevice, &good, kLCHalBadObjectError},
        {"no address", host.driver, kDevice, nullptr, kLCHalIllegalOperationError},
        {"object 0", host.driver, 0, &good, kLCHalBadObjectError},
        {"object 6", host.driver, 6, &good, kLCHalBadObjectError},
        {"unknown selector on the plug-in", host.driver, kPlugIn, &unknown, kLCHalUnknownPropertyError},
        {"unknown selector on the device", host.driver, kDevice, &unknown, kLCHalUnknownPropertyError},
        {"unknown selector on a stream", host.driver, kInput, &unknown, kLCHalUnknownPropertyError},
        {"unknown selector on the mute", host.driver, kMute, &unknown, kLCHalUnknownPropertyError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(d.HasProperty(c.driver, c.object, 0, c.address));
        EXPECT_EQ(d.IsPropertySettable(c.driver, c.object, 0, c.address, &flag), c.status);
        EXPECT_EQ(d.GetPropertyDataSize(c.driver, c.object, 0, c.address, 0, nullptr, &size), c.status);
        EXPECT_EQ(d.GetPropertyData(c.driver, c.object, 0, c.address, 0, nullptr, 4, &size, &value), c.status);
        const LCHalStatus setStatus = d.SetPropertyData(c.driver, c.object, 0, c.address, 0, nullptr, 4, &value);
        EXPECT_EQ(setStatus, c.status);
    }
    // Missing out pointers.
    EXPECT_EQ(d.IsPropertySettable(host.driver, kDevice, 0, &good, nullptr), kLCHalIllegalOperationError);
    EXPECT_EQ(d.GetPropertyDataSize(host.driver, kDevice, 0, &good, 0, nullptr, nullptr), kLCHalIllegalOperationError);
    EXPECT_EQ(d.GetPropertyData(host.driver, kDevice, 0, &good, 0, nullptr, 4, nullptr, &value),
              kLCHalIllegalOperationError);
    EXPECT_EQ(d.GetPropertyData(host.driver, kDevice, 0, &good, 0, nullptr, 4, &size, nullptr),
              kLCHalIllegalOperationError);
    EXPECT_EQ(d.SetPropertyData(host.driver, kDevice, 0, &good, 0, nullptr, 4, nullptr), kLCHalIllegalOperationError);
}

INSTANTIATE_TEST_SUITE_P(Loopback, LoopbackProperties, testing::ValuesIn(bothBuilds()),
                         [](const testing::TestParamInfo<LoopbackBuild>& info) { return info.param.name; });

} // namespace
} // namespace lc::test
