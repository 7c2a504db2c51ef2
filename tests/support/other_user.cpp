// other_user.cpp -- see other_user.h.
#include "support/other_user.h"

#if !defined(_WIN32)
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace testsupport {

// Lets a test started by root run a function as the user nobody, in a forked child whose exit
// status carries the result back.
std::string whyNoOtherUser() {
#if defined(_WIN32)
    return "no other user to run as on Windows";
#else
    if (geteuid() != 0) return "only root may run as another user";
    if (getpwnam("nobody") == nullptr) return "no user nobody";
    return "";
#endif
}

int runAsNobody(const std::function<int()>& body) {
#if defined(_WIN32)
    (void)body;
    return -1;
#else
    const passwd* user = getpwnam("nobody");
    if (user == nullptr) return -1;
    uid_t uid = user->pw_uid;
    gid_t gid = user->pw_gid;
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        // The order matters: once setuid has given up root, the groups can no longer be changed.
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(125);
        // _exit skips the exit handlers and buffered output the child copied from its parent.
        _exit(body());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

}  // namespace testsupport
