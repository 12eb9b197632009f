#include "platform/system/UserAccount.h"

#include "platform/foundation/Log.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace lc {

const QStringList& UserAccount::administratorGroups()
{
    static const QStringList groups{QStringLiteral("sudo"), QStringLiteral("admin"), QStringLiteral("wheel")};
    return groups;
}

bool UserAccount::isCurrentUserAdmin()
{
    // The superuser administers the computer whatever its groups.
    return getuid() == 0 || isAdministratorGroupAmong(currentUserGroups());
}

bool UserAccount::isAdministratorGroupAmong(const QStringList& groupNames)
{
    for (const QString& name : groupNames) {
        if (administratorGroups().contains(name))
            return true;
    }
    return false;
}

QStringList UserAccount::currentUserGroups()
{
    const uid_t uid = getuid();
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
        LC_LOG_WARN("[UserAccount] no account entry for uid {}", uid);
        return {};
    }
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<size_t>(count));
        if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0)
            return {};
    }
    groups.resize(static_cast<size_t>(count));
    QStringList names;
    std::vector<char> groupBuffer(16384);
    for (gid_t gid : groups) {
        group groupEntry{};
        group* groupFound = nullptr;
        if (getgrgid_r(gid, &groupEntry, groupBuffer.data(), groupBuffer.size(), &groupFound) == 0 && groupFound)
            names << QString::fromLocal8Bit(groupFound->gr_name);
    }
    return names;
}

} // namespace lc
