// The plug-in entry: factory, QueryInterface, reference counts, Initialize, devices and clients.

#include "TestHost.h"

// The same driver source, built into this program as well, so that counts can be put at their limits.
#include "audio-driver/DriverState.h"

#include <gtest/gtest.h>

extern "C" void* Lumacaster2Speakers_Create(void* allocator, const LCHalUUID* requestedType);

namespace lc::test {
namespace {


class LoopbackLifecycle : public testing::TestWithParam<LoopbackBuild> {
protected:
    TestHost host{GetParam()};
};

TEST_P(LoopbackLifecycle, FactoryAnswersOnlyThePlugInType)
{
    ASSERT_TRUE(host.loaded());
    const LCHalUUID plugInType = LC_HAL_PLUGIN_TYPE_UUID;
    const LCHalUUID driverInterface = LC_HAL_DRIVER_INTERFACE_UUID;
    EXPECT_EQ(host.factoryResult(plugInType), static_cast<void*>(host.driver));
    EXPECT_EQ(host.factoryResult(driverInterface), nullptr);
    // Only this build's factory is there.
    const LoopbackBuild& other = GetParam().isMicrophone ? speakersBuild() : microphoneBuild();
    EXPECT_EQ(host.symbol(other.factory), nullptr);
    EXPECT_NE(host.symbol("InjectAudioSamples"), nullptr);
}

TEST_P(LoopbackLifecycle, QueryInterfaceCountsOnlyKnownInterfaces)
{
    // The host's own QueryInterface made the count 1.
    const LCHalDriverInterface& d = host.calls();
    struct Case {
        const char* label;
        LCHalUUID uuid;
        int32_t status;
        uint32_t countAfter;
        bool outSet;
    };
    const std::vector<Case> cases = {
        {"IUnknown", LC_HAL_IUNKNOWN_UUID, kLCHalNoError, 3, true},
        {"driver interface", LC_HAL_DRIVER_INTERFACE_UUID, kLCHalNoError, 4, true},
        {"plug-in type", LC_HAL_PLUGIN_TYPE_UUID, LC_HAL_E_NOINTERFACE, 4, false},
        {"any other", {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}}, LC_HAL_E_NOINTERFACE, 4, false},
    };
    EXPECT_EQ(d.AddRef(host.driver), 2u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        void* out = &host;
        EXPECT_EQ(d.QueryInterface(host.driver, &c.uuid, &out), c.status);
        EXPECT_EQ(out, c.outSet ? static_cast<void*>(host.driver) : static_cast<void*>(&host));
        EXPECT_EQ(d.Release(host.driver), c.countAfter - 1);
        EXPECT_EQ(d.AddRef(host.driver), c.countAfter);
    }
    const LCHalUUID unknown = LC_HAL_IUNKNOWN_UUID;
    EXPECT_EQ(d.QueryInterface(host.driver, &unknown, nullptr), kLCHalIllegalOperationError);
    EXPECT_EQ(d.QueryInterface(host.driver, nullptr, reinterpret_cast<void**>(&host)), kLCHalIllegalOperationError);
    void* out = nullptr;
    EXPECT_EQ(d.QueryInterface(&host, &unknown, &out), kLCHalBadObjectError);
    EXPECT_EQ(d.AddRef(&host), 0u);
    EXPECT_EQ(d.Release(&host), 0u);
}

TEST_P(LoopbackLifecycle, ReleaseStaysAtZero)
{
    const LCHalDriverInterface& d = host.calls();
    EXPECT_EQ(d.Release(host.driver), 0u);
    EXPECT_EQ(d.Release(host.driver), 0u);
    EXPECT_EQ(d.AddRef(host.driver), 1u);
}

TEST_P(LoopbackLifecycle, DevicesAndClients)
{
    const LCHalDriverInterface& d = host.calls();
    auto* wrong = reinterpret_cast<LCHalDriverRef>(&host);
    LCHalObjectID made = 0;
    const LCHalClientInfo client{7, 1234, true, "org.example.player.desktop"};
    struct Case {
        const char* label;
        LCHalStatus got;
        LCHalStatus want;
    };
    const std::vector<Case> cases = {
        {"create device", d.CreateDevice(host.driver, nullptr, &client, &made), kLCHalUnsupportedOperationError},
        {"create device, wrong driver", d.CreateDevice(wrong, nullptr, &client, &made), kLCHalBadObjectError},
        {"destroy device", d.DestroyDevice(host.driver, kDevice), kLCHalUnsupportedOperationError},
        {"destroy device, wrong driver", d.DestroyDevice(wrong, kDevice), kLCHalBadObjectError},
        {"add client", d.AddDeviceClient(host.driver, kDevice, &client), kLCHalNoError},
        {"add client, other object", d.AddDeviceClient(host.driver, 3, &client), kLCHalBadObjectError},
        {"remove client", d.RemoveDeviceClient(host.driver, kDevice, &client), kLCHalNoError},
        {"remove client, wrong driver", d.RemoveDeviceClient(wrong, kDevice, &client), kLCHalBadObjectError},
        {"initialize, wrong driver", d.Initialize(wrong, &host.host), kLCHalBadObjectError},
        {"initialize", d.Initialize(host.driver, &host.host), kLCHalNoError},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Loopback, LoopbackLifecycle, testing::ValuesIn(bothBuilds()),
                         [](const testing::TestParamInfo<LoopbackBuild>& info) { return info.param.name; });

// Limits that take billions of calls to reach, set directly on the driver built into this program.
TEST(LoopbackLimits, CountsSaturate)
{
    const LCHalUUID plugInType = LC_HAL_PLUGIN_TYPE_UUID;
    auto driver = static_cast<LCHalDriverRef>(Lumacaster2Speakers_Create(nullptr, &plugInType));
    ASSERT_NE(driver, nullptr);
    loopback::DriverState& s = loopback::state();
    s.plugInRefCount = UINT32_MAX - 1;
    EXPECT_EQ((*driver)->AddRef(driver), UINT32_MAX);
    EXPECT_EQ((*driver)->AddRef(driver), UINT32_MAX);
    const LCHalUUID unknown = LC_HAL_IUNKNOWN_UUID;
    void* out = nullptr;
    EXPECT_EQ((*driver)->QueryInterface(driver, &unknown, &out), kLCHalNoError);
    EXPECT_EQ(s.plugInRefCount, UINT32_MAX);
    EXPECT_EQ((*driver)->Release(driver), UINT32_MAX - 1);

    s.ioCount = UINT32_MAX;
    EXPECT_EQ((*driver)->StartIO(driver, kDevice, 0), kLCHalIllegalOperationError);
    EXPECT_EQ(s.ioCount, UINT32_MAX);
    s.ioCount = 0;
}

} // namespace
} // namespace lc::test
