#pragma once

// The grant of the remembered display, kept in the settings beside the remembered choice: a desktop
// that asks before sharing (the Wayland portal) gives it for the display the user chose with
// "Remember my choice", and a later cast of that display, also in a later run, starts without asking.
// The grant is a secret setting (private file, masked in every log line). It serves only the display
// it was given for while that display is the remembered one; once no display is remembered, the next
// capture of one drops it. Main thread.

#include "platform/capture/ScreenSource.h"

namespace lc {

class RememberedScreenGrant : public ShareGrantStore {
public:
    bool remembers(const CaptureDisplay& display) override;
    QString grant(const CaptureDisplay& display) override;
    void setGrant(const CaptureDisplay& display, const QString& grant) override;
};

} // namespace lc
