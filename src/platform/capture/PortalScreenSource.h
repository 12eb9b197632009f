#pragma once

// Screens of a Wayland session through the ScreenCast portal (org.freedesktop.portal.ScreenCast on
// the session bus): CreateSession, SelectSources, Start, then OpenPipeWireRemote and the PipeWire
// node the portal names. The desktop chooses what is shared, so the displays listed are the
// session's screens as Qt knows them, and windows cannot be listed at all (windowsAvailable false).
// The portal's restore token is kept, so that a second capture in the same run is not asked again.

#include "platform/capture/ScreenSource.h"

#include <memory>
#include <mutex>

namespace lc {

class PortalScreenSource : public ScreenSource, public std::enable_shared_from_this<PortalScreenSource> {
public:
    QString backendName() const override { return QStringLiteral("portal"); }
    void getShareableContent(bool excludingDesktopWindows, bool onScreenWindowsOnly,
                             ContentCompletion completion) override;
    std::shared_ptr<CaptureStream> makeStream(const ContentFilter& filter,
                                              const StreamConfiguration& configuration) override;

    QString restoreToken() const;
    void setRestoreToken(const QString& token);

private:
    mutable std::mutex mutex_;
    QString restoreToken_;
};

} // namespace lc
