#pragma once

// How the desktop knows the program: the reverse-DNS identifier that names its desktop entry, its icon and
// its AppStream metadata (and that the update query sends), and the class of its windows, which the
// desktop entry's StartupWMClass repeats so that the desktop can tie a window to its entry.

namespace lc {

struct ApplicationIdentity {
    // The build's LC_APP_ID, which names the installed files.
    static constexpr const char* kId = "com.vexa.Lumacaster2";
    // The toolkit's application name, which X11 windows carry as their class (WM_CLASS).
    static constexpr const char* kWindowClass = "Lumacaster2";
};

} // namespace lc
