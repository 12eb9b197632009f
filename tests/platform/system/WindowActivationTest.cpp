// What a launch's X11 startup id says to the program: when the launch began, and the message that tells
// the launcher it is complete, quoted as the startup-notification protocol asks. (Handing the id over and
// activating the window run through the real program: InstallX11 in tests/app/desktop.)

#include "platform/system/WindowActivation.h"

#include <gtest/gtest.h>

using namespace lc;

TEST(WindowActivation, TheStartupIdGivesTheLaunchTimeAndTheMessageThatEndsTheLaunch)
{
    const struct {
        const char* startupId;
        unsigned long launchTime;
        const char* removeMessage;
    } cases[] = {
        {"gtk-launch-2214-host-com.vexa.Lumacaster2-0_TIME1093384", 1093384,
         "remove: ID=gtk-launch-2214-host-com.vexa.Lumacaster2-0_TIME1093384"},
        {"host;1734440000;123456;2214_TIME77", 77, "remove: ID=host;1734440000;123456;2214_TIME77"},
        // Without a time the window manager is given none.
        {"f9d2c1e0-7b3a-4c55", 0, "remove: ID=f9d2c1e0-7b3a-4c55"},
        {"_TIME", 0, "remove: ID=_TIME"},
        // Quotes and backslashes are escaped inside quotes.
        {R"(a"b\c_TIME9)", 9, R"(remove: ID="a\"b\\c_TIME9")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.startupId);
        EXPECT_EQ(WindowActivation::launchTime(QString::fromLatin1(c.startupId)), c.launchTime);
        EXPECT_EQ(WindowActivation::removeMessage(QString::fromLatin1(c.startupId)), QByteArray(c.removeMessage));
    }
}
