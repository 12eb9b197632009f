// The desktop's grant for the remembered display, kept beside that choice in the settings: it serves
// that display only, while it is the remembered one, and goes once the choice changes.

#include "app/capture/RememberedScreenGrant.h"
#include "app/core/HomeManger.h"
#include "app/core/SettingsKeys.h"

#include <gtest/gtest.h>

namespace lc {
namespace {

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

CaptureDisplay display(quint32 id, const char* name)
{
    return {id, QString::fromLatin1(name), QRect(0, 0, 1920, 1080), 1.0};
}

class RememberedScreenGrantTest : public ::testing::Test {
protected:
    void SetUp() override { HomeManger::resetShared(); }
    void TearDown() override { HomeManger::resetShared(); }
    static UserDefaults& storage() { return HomeManger::shared().storage(); }
    // What "Remember my choice" stores for a display (`id`), the extended display (0), or nothing (-1).
    static void remember(qint64 id)
    {
        storage().set(key(settings::kIsRememberScreenEnabled), id >= 0);
        storage().set(key(settings::kIsRememberedScreenExtended), id == 0);
        if (id > 0)
            storage().set(key(settings::kRememberedDisplayID), id);
        else
            storage().remove(key(settings::kRememberedDisplayID));
    }
    static bool stored() { return storage().contains(key(settings::kRememberedScreenGrant)); }

    RememberedScreenGrant grants;
};

TEST_F(RememberedScreenGrantTest, TheGrantServesTheRememberedDisplayOnly)
{
    const CaptureDisplay hdmi = display(1, "HDMI-A-1");
    remember(1);
    EXPECT_TRUE(grants.remembers(hdmi));
    grants.setGrant(hdmi, QStringLiteral("grant-one"));
    EXPECT_EQ(grants.grant(hdmi), QStringLiteral("grant-one"));

    struct Row {
        const char* what;
        CaptureDisplay asked;
        bool remembered;
    };
    const Row rows[] = {
        {"another display", display(2, "DP-1"), false},
        {"another monitor in the remembered display's place", display(1, "DP-1"), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(grants.remembers(row.asked), row.remembered);
        EXPECT_TRUE(grants.grant(row.asked).isEmpty());
    }
    EXPECT_TRUE(stored()) << "asking for another display leaves the remembered one's grant";

    // A grant for a display that is not remembered is not kept; an empty one removes it.
    grants.setGrant(display(2, "DP-1"), QStringLiteral("grant-two"));
    EXPECT_FALSE(stored());
    grants.setGrant(hdmi, QStringLiteral("grant-three"));
    grants.setGrant(hdmi, {});
    EXPECT_FALSE(stored());
}

TEST_F(RememberedScreenGrantTest, AGrantGoesWhenTheChoiceIsForgottenOrBecomesTheExtendedDisplay)
{
    const CaptureDisplay hdmi = display(1, "HDMI-A-1");
    for (const qint64 now : {qint64(-1), qint64(0)}) {
        SCOPED_TRACE(now);
        remember(1);
        grants.setGrant(hdmi, QStringLiteral("grant"));
        ASSERT_TRUE(stored());
        remember(now);
        // The next capture of a display asks whether it is remembered: the grant goes then.
        EXPECT_FALSE(grants.remembers(hdmi));
        EXPECT_FALSE(stored());
    }
    bool secret = false;
    for (const char* name : settings::kSecretKeys)
        secret = secret || key(name) == key(settings::kRememberedScreenGrant);
    EXPECT_TRUE(secret) << "a grant is a secret setting: masked in every log line";
}

} // namespace
} // namespace lc
