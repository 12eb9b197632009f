// The home page's answer to each closed sheet, as a table of (request type x confirm type) -> action.

#include "app/home/HomeSheetOutcome.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <set>

namespace lc {
namespace {

using R = RequestType;
using A = HomeSheetAction;

struct Row {
    RequestType request;
    // By confirm type: confirm, cancel, dismiss, close.
    std::array<HomeSheetAction, 4> actions;
    // The same with do-not-disturb on, where it differs.
    std::array<HomeSheetAction, 4> underDoNotDisturb;
};

constexpr std::array<A, 4> all(A action)
{
    return {action, action, action, action};
}

TEST(HomeSheetOutcome, Table)
{
    const Row rows[] = {
        {R::hostControl, {A::approveHostControl, A::denyHostControl, A::nothing, A::nothing},
         {A::approveHostControl, A::denyHostControl, A::showDoNotDisturbAlert, A::showDoNotDisturbAlert}},
        {R::cast, {A::approveCast, A::denyCast, A::nothing, A::nothing},
         {A::approveCast, A::denyCast, A::showDoNotDisturbAlert, A::showDoNotDisturbAlert}},
        {R::clearAnnotation, {A::clearAnnotation, A::nothing, A::nothing, A::nothing},
         {A::clearAnnotation, A::nothing, A::nothing, A::nothing}},
        {R::disconnect, {A::confirmDisconnect, A::nothing, A::nothing, A::nothing},
         {A::confirmDisconnect, A::nothing, A::nothing, A::nothing}},
        {R::clientNeedUpdate, all(A::disconnectAndCheckUpdate), all(A::disconnectAndCheckUpdate)},
        {R::hostNeedUpdate, all(A::disconnect), all(A::disconnect)},
        {R::connecting, {A::nothing, A::cancelConnecting, A::nothing, A::nothing},
         {A::nothing, A::cancelConnecting, A::nothing, A::nothing}},
        {R::connectFail, all(A::disconnect), all(A::disconnect)},
        {R::connectingFail, all(A::disconnect), all(A::disconnect)},
        {R::connectingForbid, all(A::disconnect), all(A::disconnect)},
        {R::screenCapturePrivacy, {A::nothing, A::openScreenCaptureSettings, A::nothing, A::nothing},
         {A::nothing, A::openScreenCaptureSettings, A::nothing, A::nothing}},
        {R::clearAll, all(A::nothing), all(A::nothing)},
        {R::abandonMC, all(A::nothing), all(A::nothing)},
        {R::alert, all(A::nothing), all(A::nothing)},
        {R::doNotDisturb, all(A::nothing), all(A::nothing)},
        {R::disconnectAll, all(A::nothing), all(A::nothing)},
        {R::orviSetting, all(A::nothing), all(A::nothing)},
        {R::networkTestInuse, all(A::nothing), all(A::nothing)},
        {R::connectRetry, all(A::nothing), all(A::nothing)},
        {R::cameraNotFound, all(A::nothing), all(A::nothing)},
        {R::downloadOTAFailed, all(A::nothing), all(A::nothing)},
        {R::downloadMediaFailed, all(A::nothing), all(A::nothing)},
    };
    // Every request type the wire knows has its row, and only one.
    std::set<RequestType> every;
    for (qint64 raw = 0; const std::optional<RequestType> type = requestTypeFromRaw(raw); ++raw)
        every.insert(*type);
    std::set<RequestType> tabled;
    for (const Row& row : rows)
        EXPECT_TRUE(tabled.insert(row.request).second) << "two rows for request " << static_cast<int>(row.request);
    EXPECT_EQ(tabled, every);
    const ConfirmType confirms[] = {ConfirmType::confirm, ConfirmType::cancel, ConfirmType::dismiss, ConfirmType::close};
    for (const Row& row : rows)
        for (std::size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(::testing::Message() << "request " << static_cast<int>(row.request) << ", confirm " << i);
            EXPECT_STREQ(describe(homeSheetAction(row.request, confirms[i], false)), describe(row.actions[i]));
            EXPECT_STREQ(describe(homeSheetAction(row.request, confirms[i], true)), describe(row.underDoNotDisturb[i]));
        }
}

} // namespace
} // namespace lc
