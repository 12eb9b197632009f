#pragma once

// Screens of a Wayland session through the ScreenCast portal (org.freedesktop.portal.ScreenCast on
// the session bus): CreateSession, SelectSources, Start, then OpenPipeWireRemote and the PipeWire
// node the portal names. The desktop chooses what is shared, so the displays listed are the
// session's screens as Qt knows them, and windows cannot be listed at all (windowsAvailable false).
// The portal's restore token is kept, so that a second capture in the same run is not asked again.
// Where the portal offers virtual monitors (source type 4 in AvailableSourceTypes), the extended
// display is one: listed as a display while its VirtualDisplay lives, and made by the compositor when
// a stream of it starts; it ends with that stream.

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
    QString virtualDisplayUnavailableReason() const override;
    bool canHideWindows() const override { return false; }
    std::unique_ptr<VirtualDisplay> createVirtualDisplay(const VirtualDisplayDescriptor& descriptor,
                                                         QString* reason) override;
    // The source types the portal offers (1 monitor, 2 window, 4 virtual); 0 when it cannot be asked.
    static uint availableSourceTypes();
    static constexpr uint kSourceVirtual = 4;
    // The display id the extended display is listed with.
    static constexpr quint32 kVirtualDisplayID = 0x7fff0001;

    QString restoreToken() const;
    void setRestoreToken(const QString& token);

private:
    struct VirtualState;
    mutable std::mutex mutex_;
    QString restoreToken_;
    std::shared_ptr<VirtualState> virtual_;
};

} // namespace lc
