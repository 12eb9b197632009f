#pragma once

// Facts about this computer and its software that several windows ask for: running a system tool with
// a time limit, finding an installed application by its desktop-file id, whether local-network access
// is denied, and the hardware and version texts of the start-up log and the board's client information.

#include "platform/foundation/Clock.h"
#include "platform/system/DesktopEntries.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace lc {

// Runs `launchPath` (absolute, no shell) and returns its standard output as UTF-8 when it exited with
// status 0 in time; nothing when it could not start, failed, overran `timeoutSeconds` (then it is
// ended), or wrote something that is not UTF-8. No limit when `timeoutSeconds` is empty. Blocks; any
// thread.
std::optional<QString> runWithTimeout(const QString& launchPath, const QStringList& arguments,
                                      std::optional<double> timeoutSeconds);

// The .desktop file of the installed application with this desktop-file id (the Linux form of a bundle
// identifier, e.g. "org.example.Editor.desktop"), as the desktop resolves it; nothing when there is none.
std::optional<QString> findApplicationURL(const QString& desktopId);

// An entry that is no application of the user's: kept out of menus (NoDisplay) or not an application.
bool isBackgroundOnlyApp(const DesktopEntry& entry);

// Answers, exactly once and on the main thread, whether the system denies this program local-network
// access: true as soon as a browse for `bonjourType` is refused by policy, false when `timeout` passes
// first. Where nothing can deny the access (Linux) the answer is false at once.
void requestLocalNetworkAuthorizationPolicyDenied(const QString& bonjourType, Duration timeout,
                                                  std::function<void(bool denied)> completion);

QString hardwareModel();
QString cpuBrandString();
// The application's version, or "Unknown".
QString appVersion();

} // namespace lc
