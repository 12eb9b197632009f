#include "AnotherUser.h"

#include <cstring>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lc::test {

const char* describe(ForeignHello outcome)
{
    switch (outcome) {
    case ForeignHello::answered:
        return "answered";
    case ForeignHello::refused:
        return "refused";
    case ForeignHello::cannotConnect:
        return "cannot connect";
    case ForeignHello::cannotBecomeUser:
        return "cannot become the other user";
    }
    return "?";
}

ForeignHello helloFromAnotherUser(const std::string& socketPath, const std::string& hello, uid_t uid, bool keepFileAccess)
{
    if (geteuid() != 0 || socketPath.size() >= sizeof(sockaddr_un::sun_path))
        return ForeignHello::cannotBecomeUser;
    const pid_t child = fork();
    if (child < 0)
        return ForeignHello::cannotBecomeUser;
    if (child == 0) {
        // Only system calls from here on: the parent's other threads may hold locks this copy never releases.
        prctl(PR_SET_KEEPCAPS, 1);
        if (setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0)
            _exit(static_cast<int>(ForeignHello::cannotBecomeUser));
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct caps[2]{};
        if (keepFileAccess)
            caps[0].effective = caps[0].permitted = 1u << CAP_DAC_OVERRIDE;
        if (syscall(SYS_capset, &header, caps) != 0)
            _exit(static_cast<int>(ForeignHello::cannotBecomeUser));
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, socketPath.data(), socketPath.size());
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            _exit(static_cast<int>(ForeignHello::cannotConnect));
        send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
        char answer[512];
        const ssize_t got = recv(fd, answer, sizeof answer, 0);
        _exit(static_cast<int>(got > 0 ? ForeignHello::answered : ForeignHello::refused));
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return ForeignHello::cannotBecomeUser;
    return static_cast<ForeignHello>(WEXITSTATUS(status));
}

} // namespace lc::test
