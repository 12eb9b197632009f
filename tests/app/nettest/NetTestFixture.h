#pragma once

// The network test's tests run in a network of their own with a board in test mode beside it.

#include "NetworkTestBoard.h"
#include "PrivateNetwork.h"
#include "TestUtil.h"
#include "app/core/HomeManger.h"
#include "app/nettest/NetworkTestManger.h"

#include <gtest/gtest.h>

#include <memory>

namespace lc::test {

class NetTestFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QString error;
        networkReady() = enterPrivateNetwork(&error);
        if (!networkReady())
            networkError() = error;
    }

    void SetUp() override
    {
        if (!networkReady())
            GTEST_SKIP() << networkError().toStdString();
        NetworkTestManger::shared().resultArray.clear();
        NetworkTestManger::environment() = {};
        HomeManger::shared().networkTestIP = QString::fromLatin1(NetworkTestBoard::kAddress);
        HomeManger::shared().networkTestDevice = QStringLiteral("Test Board (PAIRCODE)");
    }

    NetworkTestBoard& startBoard(NetworkTestBoard::Script script = {})
    {
        board = std::make_unique<NetworkTestBoard>(std::move(script));
        EXPECT_TRUE(board->started()) << board->error().toStdString();
        return *board;
    }

    // Board first: it gives the far end of the link back when it goes.
    std::unique_ptr<NetworkTestBoard> board;

private:
    static bool& networkReady()
    {
        static bool ready = false;
        return ready;
    }
    static QString& networkError()
    {
        static QString error;
        return error;
    }
};

} // namespace lc::test
