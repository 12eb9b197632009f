#pragma once

// A test with an X server of its own and an X client of the test (XProbe) holding the keyboard focus.
// Derived fixtures call XServerTest::SetUp() first and stop when it skipped or failed.

#include "PrivateXServer.h"
#include "XProbe.h"

#include <gtest/gtest.h>

#include <memory>

namespace lc::test {

class XServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!server.start())
            GTEST_SKIP() << "no Xvfb on this machine";
        probe = std::make_unique<XProbe>(server.display());
        ASSERT_TRUE(probe->open());
    }

    bool ready() const { return !IsSkipped() && !HasFatalFailure(); }

    // "x:<x> y:<y>" as xdotool reads the pointer.
    QString pointerFromXdotool() const
    {
        return runXTool(server, QStringLiteral("xdotool"), {QStringLiteral("getmouselocation")})
            .value_or(QString())
            .section(' ', 0, 1);
    }

    PrivateXServer server;
    std::unique_ptr<XProbe> probe;
};

} // namespace lc::test
