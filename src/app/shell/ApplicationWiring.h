#pragma once

// The one place where the parts of the application that do not include one another are joined: the
// channel's handlers get their sheets, the state store its toast window, the discovery page its
// neighbours. Called once at launch, before the first window appears (tests that need the real
// joins call it too).

#include <QtGlobal>

#include <optional>

namespace lc {

struct IncomingServices;

void wireApplication();
// The update check's part of it: its sheets and alerts through the application's presenters, the
// board's match code through the state store's check.
void wireUpdates();
// The screen cast's part of it: its chooser, the allow list's editor and whole-screen warning, the
// main window's tool bar.
void wireCasting();
// The board view: how it brings the main window back, and the port of the board's screen (a setting).
void wireBoardView();
// Media sharing's part of it: the pickers and the channel get the media server's registry, the media
// cast windows their neighbours.
void wireMediaServer();
// The board's camera and microphone on this computer: the session manager behind the channel's and the
// home page's hooks, the BYOM window in the home window's factory, the camera extension's start, and the
// ports of the board's camera and microphone (settings).
void wireBYOM(IncomingServices& services);
// A port of the board the profile sets in place of the usual one; none when unset or out of range.
std::optional<quint16> storedPort(const char* key);

} // namespace lc
