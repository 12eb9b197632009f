// The moderator's admission of a cast as a table: a sequence of (event, input) from a fresh window ->
// the phase, the answers still listened for, the effects of the last event and how many requests went out.

#include "app/ui/CastPermissionFlow.h"
#include "app/ui/CastPermissionRequest.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace lc {
namespace {

using Ev = CastPermissionEvent;
using Ph = CastPermissionPhase;
using A = CastAnswer;
using E = CastPermissionEffect;

const CastAnswers kAll = CastAnswers(A::feedback) | A::forbid | A::approve | A::deny | A::cancel | A::doNotDisturb;
const CastPermissionInput kPlain{};
const CastPermissionInput kWaitClose{.needWaitClose = true};
const CastPermissionInput kNoName{.hasName = false};
const CastPermissionInput kNoCategory{.hasCategory = false};
const CastPermissionInput kDnd{.isDoNotDisturbEnable = true};
const CastPermissionInput kDndAsHost{.isDoNotDisturbEnable = true, .isHost = true};

struct Row {
    std::string name;
    std::vector<std::pair<Ev, CastPermissionInput>> steps;
    Ph phase;
    CastAnswers armed;
    CastPermissionEffects lastEffects;
    int requests;
    bool camera = false;
};

std::vector<Row> rows()
{
    const std::pair<Ev, CastPermissionInput> load{Ev::load, kPlain};
    const std::pair<Ev, CastPermissionInput> feedback{Ev::feedback, kPlain};
    return {
        {"load sends the request and listens for every answer", {load}, Ph::requestSent, kAll, E::sendRequest, 1},
        {"load while the previous cast closes waits", {{Ev::load, kWaitClose}}, Ph::waitingForPreviousCast, {}, {}, 0},
        {"the close message ends the wait and sends",
         {{Ev::load, kWaitClose}, {Ev::previousCastClosed, kPlain}}, Ph::requestSent, kAll,
         CastPermissionEffects(E::clearCloseWait) | E::sendRequest, 1},
        {"the later of close message and time-out sends nothing more",
         {{Ev::load, kWaitClose}, {Ev::previousCastClosed, kPlain}, {Ev::previousCastClosed, kPlain}},
         Ph::requestSent, kAll, E::clearCloseWait, 1},
        {"a close message after the request was sent sends nothing", {load, {Ev::previousCastClosed, kPlain}},
         Ph::requestSent, kAll, E::clearCloseWait, 1},
        {"answers before the request are not listened for", {{Ev::load, kWaitClose}, {Ev::approve, kPlain}},
         Ph::waitingForPreviousCast, {}, {}, 0},
        {"feedback shows the waiting sheet", {load, feedback}, Ph::moderatorDeciding, kAll & ~CastAnswers(A::feedback),
         E::showWaitSheet, 1},
        {"feedback without a name shows nothing but stops listening for feedback", {load, {Ev::feedback, kNoName}},
         Ph::requestSent, kAll & ~CastAnswers(A::feedback), {}, 1},
        {"a second feedback is not listened for", {load, feedback, feedback}, Ph::moderatorDeciding,
         kAll & ~CastAnswers(A::feedback), {}, 1},
        {"approve starts the cast; feedback and forbid stay", {load, {Ev::approve, kPlain}}, Ph::approved,
         CastAnswers(A::feedback) | A::forbid, E::startCast, 1},
        {"approve after feedback", {load, feedback, {Ev::approve, kPlain}}, Ph::approved, CastAnswers(A::forbid),
         E::startCast, 1},
        {"a late forbid after approval still shows its alert", {load, {Ev::approve, kPlain}, {Ev::forbid, kPlain}},
         Ph::refused, {}, E::showForbidAlert, 1},
        {"deny tells the home window and shows its alert", {load, feedback, {Ev::deny, kPlain}}, Ph::refused,
         CastAnswers(A::forbid) | A::doNotDisturb, CastPermissionEffects(E::postStopScreenMirror) | E::showDenyAlert, 1},
        {"deny on the camera window posts nothing", {load, {Ev::deny, kPlain}}, Ph::refused,
         CastAnswers(A::feedback) | A::forbid | A::doNotDisturb, E::showDenyAlert, 1, true},
        {"forbid keeps only do-not-disturb", {load, feedback, {Ev::forbid, kPlain}}, Ph::refused,
         CastAnswers(A::doNotDisturb), E::showForbidAlert, 1},
        {"forbid without a category shows nothing", {load, {Ev::forbid, kNoCategory}}, Ph::requestSent,
         CastAnswers(A::doNotDisturb), {}, 1},
        {"approve after forbid is not listened for", {load, {Ev::forbid, kPlain}, {Ev::approve, kPlain}}, Ph::refused,
         CastAnswers(A::doNotDisturb), {}, 1},
        {"cancel closes the window", {load, feedback, {Ev::cancel, kPlain}}, Ph::cancelled,
         CastAnswers(A::forbid) | A::doNotDisturb, E::closeWindow, 1},
        {"cancel after approval is not listened for", {load, {Ev::approve, kPlain}, {Ev::cancel, kPlain}},
         Ph::approved, CastAnswers(A::feedback) | A::forbid, {}, 1},
        {"do-not-disturb closes the alerts and shows its own", {load, feedback, {Ev::doNotDisturb, kDnd}},
         Ph::moderatorDeciding, kAll & ~CastAnswers(A::feedback),
         CastPermissionEffects(E::postCloseAllAlertview) | E::showDoNotDisturbAlert, 1},
        {"do-not-disturb while a forbid alert is open", {load, {Ev::forbid, kPlain}, {Ev::doNotDisturb, kDnd}},
         Ph::refused, CastAnswers(A::doNotDisturb), CastPermissionEffects(E::postCloseAllAlertview) | E::showDoNotDisturbAlert, 1},
        {"do-not-disturb as the moderator does nothing", {load, {Ev::doNotDisturb, kDndAsHost}}, Ph::requestSent, kAll,
         {}, 1},
        {"do-not-disturb switched off does nothing", {load, {Ev::doNotDisturb, kPlain}}, Ph::requestSent, kAll, {}, 1},
        {"do-not-disturb after approval is not listened for", {load, {Ev::approve, kPlain}, {Ev::doNotDisturb, kDnd}},
         Ph::approved, CastAnswers(A::feedback) | A::forbid, {}, 1},
        {"content that fails to play ends what is pending; forbid and do-not-disturb stay",
         {load, {Ev::contentFailed, kPlain}}, Ph::refused, CastAnswers(A::forbid) | A::doNotDisturb,
         E::showContentFailedAlert, 1},
        {"content that fails after approval", {load, feedback, {Ev::approve, kPlain}, {Ev::contentFailed, kPlain}},
         Ph::refused, CastAnswers(A::forbid), E::showContentFailedAlert, 1},
    };
}

TEST(CastPermissionFlow, FollowsTheBoardsAnswersAsTheTableSays)
{
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        CastPermissionFlow flow(!row.camera);
        CastPermissionEffects last;
        int requests = 0;
        for (const auto& [event, input] : row.steps) {
            last = flow.move(event, input);
            if (last.testFlag(E::sendRequest))
                ++requests;
        }
        EXPECT_EQ(describe(flow.phase()), std::string(describe(row.phase)));
        EXPECT_EQ(flow.armed().toInt(), row.armed.toInt());
        EXPECT_EQ(last.toInt(), row.lastEffects.toInt());
        EXPECT_EQ(requests, row.requests);
        EXPECT_EQ(flow.isAskPermission(), row.requests > 0);
    }
}

TEST(CastPermissionFlow, MessageSheetsCloseTheWindowUnlessClosedByTheBoardOrAnAnnotationQuestion)
{
    struct Case {
        RequestType request;
        ConfirmType confirm;
        bool closes;
    };
    const Case cases[] = {
        {RequestType::alert, ConfirmType::confirm, true},     {RequestType::alert, ConfirmType::cancel, true},
        {RequestType::alert, ConfirmType::dismiss, true},     {RequestType::alert, ConfirmType::close, false},
        {RequestType::doNotDisturb, ConfirmType::close, true}, {RequestType::doNotDisturb, ConfirmType::cancel, true},
        {RequestType::clearAnnotation, ConfirmType::confirm, false},
        {RequestType::clearAnnotation, ConfirmType::cancel, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CastPermissionRequest::closesWindow(c.request, c.confirm), c.closes)
            << static_cast<int>(c.request) << " " << static_cast<int>(c.confirm);
}

} // namespace
} // namespace lc
