#pragma once

// The two options every Linux program answers before it starts: --help (what the program is and where
// it keeps its files) and --version. Anything else on the command line is left to Qt and the start.

#include <optional>

namespace lc {

// The exit status when the command line asked for help or the version (printed on standard output),
// nothing when the application should start. Call before the QApplication exists: no display is needed.
std::optional<int> answerInformationOptions(int argc, char* argv[]);

} // namespace lc
