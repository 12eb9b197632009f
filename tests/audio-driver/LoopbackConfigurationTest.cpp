// Setting properties: validation, configuration-change requests to the host (never from inside the
// call), change notices, and the format blocks handed back through perform or abort.

#include "TestHost.h"

#include <gtest/gtest.h>

namespace lc::test {
namespace {

constexpr uint32_t kGlobal = kLCHalScopeGlobal;

class LoopbackConfiguration : public testing::TestWithParam<LoopbackBuild> {
protected:
    // A format that passes every check but differs from the current one, so the driver asks for it.
    static LCHalStreamFormat differentFormat()
    {
        LCHalStreamFormat format = floatFormat(48000, 2);
        format.reserved = 1;
        return format;
    }

    TestHost host{GetParam()};
};

TEST_P(LoopbackConfiguration, NominalRate)
{
    struct Case {
        const char* label;
        LCHalObjectID object;
        uint32_t selector;
        double rate;
        uint32_t size;
        LCHalStatus status;
    };
    const std::vector<Case> cases = {
        {"44100", kDevice, kLCHalPropertyNominalSampleRate, 44100, 8, kLCHalIllegalOperationError},
        {"48000, the current rate", kDevice, kLCHalPropertyNominalSampleRate, 48000, 8, kLCHalNoError},
        {"wrong size", kDevice, kLCHalPropertyNominalSampleRate, 48000, 4, kLCHalBadPropertySizeError},
        {"a selector the device cannot set", kDevice, kLCHalPropertyName, 48000, 8, kLCHalUnknownPropertyError},
        {"anything on the plug-in", kPlugIn, kLCHalPropertyManufacturer, 48000, 8, kLCHalUnknownPropertyError},
        {"a stream's class", kInput, kLCHalPropertyClass, 48000, 4, kLCHalUnknownPropertyError},
        {"the mute's scope", kMute, kLCHalPropertyControlScope, 48000, 4, kLCHalUnknownPropertyError},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host.set(c.object, c.selector, kGlobal, c.size, &c.rate), c.status) << c.label;
    EXPECT_EQ(host.value<double>(kDevice, kLCHalPropertyNominalSampleRate), 48000.0);

    // Nothing was requested: the first request the host sees is the one made now.
    const LCHalStreamFormat format = differentFormat();
    ASSERT_EQ(host.set(kOutput, kLCHalPropertyVirtualFormat, kGlobal, sizeof format, &format), kLCHalNoError);
    ASSERT_TRUE(host.waitForRequests(1));
    ASSERT_EQ(host.requests().size(), 1u);
    EXPECT_EQ(static_cast<LCHalStreamFormat*>(host.requests()[0].info)->reserved, 1u);
}

TEST_P(LoopbackConfiguration, StreamFormatsAreValidated)
{
    LCHalStreamFormat int16 = floatFormat(48000, 2);
    int16.formatFlags = 4 | 8; // signed integer, packed
    int16.bitsPerChannel = 16;
    int16.bytesPerPacket = int16.bytesPerFrame = 4;
    LCHalStreamFormat mismatched = floatFormat(48000, 2);
    mismatched.bytesPerFrame = 16;
    LCHalStreamFormat notPcm = floatFormat(48000, 2);
    notPcm.formatID = LC_HAL_FOURCC('a', 'a', 'c', ' ');
    struct Case {
        const char* label;
        LCHalStreamFormat format;
        uint32_t size;
        LCHalStatus status;
    };
    const std::vector<Case> cases = {
        {"44100 Hz", floatFormat(44100, 2), 40, kLCHalIllegalOperationError},
        {"mono float", floatFormat(48000, 1), 40, kLCHalIllegalOperationError},
        {"six channels", floatFormat(48000, 6), 40, kLCHalIllegalOperationError},
        {"stereo 16-bit integer", int16, 40, kLCHalUnsupportedFormatError},
        {"bytes a frame not matching", mismatched, 40, kLCHalUnsupportedFormatError},
        {"not linear PCM", notPcm, 40, kLCHalUnsupportedFormatError},
        {"39 bytes", floatFormat(48000, 2), 39, kLCHalBadPropertySizeError},
        {"the current format", floatFormat(48000, 2), 40, kLCHalNoError},
    };
    for (LCHalObjectID stream : {kInput, kOutput}) {
        for (uint32_t selector : {kLCHalPropertyVirtualFormat, kLCHalPropertyPhysicalFormat}) {
            for (const Case& c : cases)
                EXPECT_EQ(host.set(stream, selector, kGlobal, c.size, &c.format), c.status) << c.label;
        }
    }
    // Each accepted set told the host that the layout may have changed on that stream, even unchanged.
    const auto notices = host.notices();
    ASSERT_EQ(notices.size(), 4u);
    EXPECT_EQ(notices[0].object, kInput);
    EXPECT_EQ(notices[3].object, kOutput);
    for (const auto& n : notices) {
        EXPECT_EQ(n.address.selector, kLCHalPropertyPreferredChannelLayout);
        EXPECT_EQ(n.address.scope, kLCHalScopeOutput);
        EXPECT_EQ(n.address.element, 0u);
    }
    // The current format again requested nothing.
    const LCHalStreamFormat format = differentFormat();
    ASSERT_EQ(host.set(kInput, kLCHalPropertyPhysicalFormat, kGlobal, sizeof format, &format), kLCHalNoError);
    ASSERT_TRUE(host.waitForRequests(1));
    EXPECT_EQ(host.requests().size(), 1u);
}

TEST_P(LoopbackConfiguration, PerformAdoptsTheRequestedFormat)
{
    const LCHalStreamFormat format = differentFormat();
    ASSERT_EQ(host.set(kOutput, kLCHalPropertyVirtualFormat, kGlobal, sizeof format, &format), kLCHalNoError);
    ASSERT_TRUE(host.waitForRequests(1));
    const TestHost::Request request = host.requests()[0];
    EXPECT_EQ(request.device, kDevice);
    EXPECT_EQ(request.action, kLCHalConfigurationChangeFormat);

    const LCHalDriverInterface& d = host.calls();
    EXPECT_EQ(d.PerformDeviceConfigurationChange(host.driver, 3, 1, request.info), kLCHalBadObjectError);
    EXPECT_EQ(d.PerformDeviceConfigurationChange(host.driver, kDevice, 2, request.info), kLCHalBadObjectError);
    EXPECT_EQ(d.PerformDeviceConfigurationChange(host.driver, kDevice, 1, nullptr), kLCHalIllegalOperationError);
    host.forgetRequest(request.info);
    EXPECT_EQ(d.PerformDeviceConfigurationChange(host.driver, kDevice, 1, request.info), kLCHalNoError);
    EXPECT_EQ(host.value<LCHalStreamFormat>(kInput, kLCHalPropertyVirtualFormat).reserved, 1u);
}

TEST_P(LoopbackConfiguration, AbortHandsTheBlockBack)
{
    const LCHalStreamFormat format = differentFormat();
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(host.set(kInput, kLCHalPropertyVirtualFormat, kGlobal, sizeof format, &format), kLCHalNoError);
    ASSERT_TRUE(host.waitForRequests(3));
    const LCHalDriverInterface& d = host.calls();
    EXPECT_EQ(d.AbortDeviceConfigurationChange(host.driver, 4, 1, nullptr), kLCHalBadObjectError);
    // The blocks are freed by the abort (a leak check in a sanitizer build would see them otherwise).
    for (const TestHost::Request& r : host.requests()) {
        host.forgetRequest(r.info);
        EXPECT_EQ(d.AbortDeviceConfigurationChange(host.driver, r.device, r.action, r.info), kLCHalNoError);
    }
    // Nothing was adopted.
    EXPECT_EQ(host.value<LCHalStreamFormat>(kInput, kLCHalPropertyVirtualFormat).reserved, 0u);
}

TEST_P(LoopbackConfiguration, AdoptedChannelCountsGiveTheirLayouts)
{
    const LCHalDriverInterface& d = host.calls();
    struct Case {
        uint32_t channels;
        std::vector<uint32_t> labels; // empty: no layout answer
        std::array<uint32_t, 2> stereo;
    };
    const std::vector<Case> cases = {
        {1, {kLCHalChannelLabelMono}, {1, 1}},
        {3, {1, 2, 3}, {1, 2}},
        {4, {1, 2, 5, 6}, {1, 2}},
        {5, {1, 2, 5, 6, 3}, {1, 2}},
        {6, {1, 2, 3, 4, 5, 6}, {1, 2}},
        {8, {}, {1, 1}},
        {2, {1, 2}, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        // A host may hand back a block of its own; the driver must not fall over on it.
        ASSERT_EQ(d.PerformDeviceConfigurationChange(host.driver, kDevice, 1,
                                                     new LCHalStreamFormat(floatFormat(48000, c.channels))),
                  kLCHalNoError);
        std::vector<uint8_t> layout(200);
        uint32_t size = 0;
        const LCHalStatus status = host.get(kDevice, kLCHalPropertyPreferredChannelLayout, kLCHalScopeOutput,
                                            uint32_t(layout.size()), layout.data(), &size);
        if (c.labels.empty()) {
            EXPECT_EQ(status, kLCHalUnspecifiedError);
        } else {
            ASSERT_EQ(status, kLCHalNoError);
            ASSERT_EQ(size, 12 + 20 * c.labels.size());
            const auto* words = reinterpret_cast<const uint32_t*>(layout.data());
            EXPECT_EQ(words[0], kLCHalLayoutTagUseChannelDescriptions);
            EXPECT_EQ(words[2], c.labels.size());
            for (size_t i = 0; i < c.labels.size(); ++i)
                EXPECT_EQ(words[3 + i * 5], c.labels[i]);
        }
        EXPECT_EQ((host.value<std::array<uint32_t, 2>>(kDevice, kLCHalPropertyPreferredChannelsForStereo,
                                                       kLCHalScopeInput)),
                  c.stereo);
    }
}

TEST_P(LoopbackConfiguration, ActivityAndMuteNoticesOnlyOnChange)
{
    const uint32_t off = 0;
    const uint32_t on = 1;
    const uint32_t seven = 7;
    struct Case {
        LCHalObjectID object;
        uint32_t selector;
        const uint32_t* value;
        uint32_t size;
        LCHalStatus status;
        size_t noticesAfter;
    };
    const std::vector<Case> cases = {
        {kMute, kLCHalPropertyBooleanValue, &on, 4, kLCHalNoError, 1},
        {kMute, kLCHalPropertyBooleanValue, &seven, 4, kLCHalNoError, 1},
        {kMute, kLCHalPropertyBooleanValue, &off, 2, kLCHalBadPropertySizeError, 1},
        {kMute, kLCHalPropertyBooleanValue, &off, 4, kLCHalNoError, 2},
        {kInput, kLCHalPropertyStreamIsActive, &off, 4, kLCHalNoError, 3},
        {kInput, kLCHalPropertyStreamIsActive, &off, 4, kLCHalNoError, 3},
        {kOutput, kLCHalPropertyStreamIsActive, &on, 4, kLCHalNoError, 3},
        {kOutput, kLCHalPropertyStreamIsActive, &off, 8, kLCHalBadPropertySizeError, 3},
        {kOutput, kLCHalPropertyStreamIsActive, &off, 4, kLCHalNoError, 4},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(host.set(c.object, c.selector, kGlobal, c.size, c.value), c.status) << "step " << i;
        EXPECT_EQ(host.notices().size(), c.noticesAfter) << "step " << i;
    }
    const auto notices = host.notices();
    EXPECT_EQ(notices[0].object, kMute);
    EXPECT_EQ(notices[0].address.selector, kLCHalPropertyBooleanValue);
    EXPECT_EQ(notices[2].object, kInput);
    EXPECT_EQ(notices[2].address.selector, kLCHalPropertyStreamIsActive);
    EXPECT_EQ(notices[2].address.scope, kGlobal);
    EXPECT_EQ(host.value<uint32_t>(kInput, kLCHalPropertyStreamIsActive), 0u);
    EXPECT_EQ(host.value<uint32_t>(kOutput, kLCHalPropertyStreamIsActive), 0u);
    EXPECT_EQ(host.value<uint32_t>(kMute, kLCHalPropertyBooleanValue), 0u);
}

INSTANTIATE_TEST_SUITE_P(Loopback, LoopbackConfiguration, testing::ValuesIn(bothBuilds()),
                         [](const testing::TestParamInfo<LoopbackBuild>& info) { return info.param.name; });

} // namespace
} // namespace lc::test
