#pragma once

// The user's default output and input while a screen cast has the virtual speakers take their place:
// switching remembers the defaults it found, and restoring puts exactly those back (once). A cast that
// never switched restores nothing, so the user's choice is never replaced by a guess.

#include <QString>

#include <optional>

namespace lc {

class CastAudioDefaults {
public:
    // Makes the virtual speakers the default output (and input, where the speakers also record); does
    // nothing when they are not installed.
    void switchToVirtualSpeakers();
    void restore();
    bool hasSwitched() const { return switched_; }

private:
    bool switched_ = false;
    std::optional<QString> savedOutput_;
    std::optional<QString> savedInput_;
};

} // namespace lc
