#include "app/shell/CommandLine.h"

#include "platform/foundation/AppFolders.h"

#include <QStandardPaths>
#include <QString>
#include <QTextStream>

#include <cstring>

namespace lc {
namespace {

bool isAny(const char* argument, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (std::strcmp(argument, name) == 0)
            return true;
    return false;
}

// Names folders only: no setting's value is ever printed here.
void printHelp(QTextStream& out)
{
    out << "Usage: lumacaster2 [--help] [--version]\n"
           "\n"
           "Lumacaster 2 works with an interactive flat panel (the board) on the same network: find and\n"
           "pair with a board, cast to it and work with it from this computer.\n"
           "\n"
           "Files, private to this user (folders 0700, files 0600):\n"
        << "  settings  " << AppFolders::config() << "\n"
        << "  logs      " << AppFolders::state() << " (one file a day of at most 16 MB, seven kept)\n"
        << "  data      " << AppFolders::data() << "\n"
        << "Saved screenshots go to " << QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)
        << ".\n"
           "\n"
           "Qt's own options (for example -platform xcb) are accepted too.\n";
}

} // namespace

std::optional<int> answerInformationOptions(int argc, char* argv[])
{
    bool help = false;
    bool version = false;
    for (int index = 1; index < argc; ++index) {
        help = help || isAny(argv[index], {"--help", "-h"});
        version = version || isAny(argv[index], {"--version", "-v"});
    }
    if (!help && !version)
        return std::nullopt;
    QTextStream out(stdout);
    if (help)
        printHelp(out);
    else
        out << "lumacaster2 " << LC_APP_VERSION << "\n";
    out.flush();
    return 0;
}

} // namespace lc
