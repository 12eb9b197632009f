#pragma once

// Screens of a Wayland session through the ScreenCast portal (org.freedesktop.portal.ScreenCast on
// the session bus): CreateSession, SelectSources, Start, then OpenPipeWireRemote and the PipeWire
// node the portal names. The desktop chooses what is shared, so the displays listed are the
// session's screens as Qt knows them, and windows cannot be listed at all (windowsAvailable false).
//
// The desktop asks the user before it shares. Its answer for a display comes back as a grant (the
// portal's restore token) that belongs to that display alone: it is kept for the rest of the run, or,
// for the display the user chose to remember, in the program's ShareGrantStore until the desktop
// revokes it. A window or the extended display is asked for anew every time.
//
// Where the portal offers virtual monitors (source type 4 in AvailableSourceTypes), the extended
// display is one: listed as a display while its VirtualDisplay lives, and made by the compositor when
// a stream of it starts; it ends with that stream.

#include "platform/capture/ScreenSource.h"

#include <QHash>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace lc {

class PortalScreenSource : public ScreenSource, public std::enable_shared_from_this<PortalScreenSource> {
public:
    static constexpr uint kSourceMonitor = 1;
    static constexpr uint kSourceWindow = 2;
    static constexpr uint kSourceVirtual = 4;
    static constexpr uint kCursorHidden = 1;
    static constexpr uint kCursorEmbedded = 2;
    static constexpr uint kCursorMetadata = 4;
    // How long the desktop may keep the user's answer (the portal's persist_mode).
    static constexpr uint kKeepNot = 0;
    static constexpr uint kKeepThisRun = 1;
    static constexpr uint kKeepUntilRevoked = 2;
    // The display id the extended display is listed with.
    static constexpr quint32 kVirtualDisplayID = 0x7fff0001;

    // What the portal offers: source types and cursor modes as bit sets, and its version.
    struct Properties {
        uint sourceTypes = 0;
        uint cursorModes = 0;
        uint version = 0;
    };

    QString backendName() const override { return QStringLiteral("portal"); }
    void getShareableContent(bool excludingDesktopWindows, bool onScreenWindowsOnly,
                             ContentCompletion completion) override;
    std::shared_ptr<CaptureStream> makeStream(const ContentFilter& filter,
                                              const StreamConfiguration& configuration) override;
    QString virtualDisplayUnavailableReason() const override;
    void checkVirtualDisplay(std::function<void(QString reason)> answer) override;
    bool canHideWindows() const override { return false; }
    std::unique_ptr<VirtualDisplay> createVirtualDisplay(const VirtualDisplayDescriptor& descriptor,
                                                         QString* reason) override;

    // The portal's properties, asked once per source; `answer` runs on the main thread, with none
    // when the portal cannot be reached. Called on the main thread.
    void properties(std::function<void(std::optional<Properties>)> answer);
    // The same, waiting for the answer (at most a few seconds).
    std::optional<Properties> propertiesNow() const;
    // The cursor mode to ask for among those offered: drawn into the picture where the desktop can,
    // else left out; 0 where the portal names none (it then picks its own).
    static uint cursorModeFor(uint offered);
    // Why the extended display cannot be had on a portal offering `properties`, or empty.
    static QString virtualDisplayReason(const std::optional<Properties>& properties);

    // A capture of `filter` hands the portal this grant and asks it to keep the answer this long. The
    // grant is taken: the portal accepts one only once, and a capture that fails leaves none. Main
    // thread.
    struct GrantUse {
        uint keep = kKeepNot;
        QString grant;
    };
    GrantUse takeGrant(const ContentFilter& filter);
    // Keeps the grant the portal gave for a capture of `filter` (empty: it gave none).
    void keepGrant(const ContentFilter& filter, const QString& grant);

private:
    struct VirtualState;
    mutable std::mutex mutex_;
    std::shared_ptr<VirtualState> virtual_;
    mutable std::optional<Properties> properties_;
    std::vector<std::function<void(std::optional<Properties>)>> propertyWaiters_;
    // This run's grants, by the name of the display they were given for.
    QHash<QString, QString> runGrants_;
};

} // namespace lc
