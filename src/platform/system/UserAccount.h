#pragma once

// Facts about the user running the program.

#include <QString>
#include <QStringList>

namespace lc {

class UserAccount {
public:
    // The groups whose members may administer this computer.
    static const QStringList& administratorGroups();
    // True for the superuser and for members of one of administratorGroups().
    static bool isCurrentUserAdmin();
    static bool isAdministratorGroupAmong(const QStringList& groupNames);
    // Names of the groups of the current user (primary and supplementary).
    static QStringList currentUserGroups();
};

} // namespace lc
