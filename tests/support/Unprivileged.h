#pragma once
// The tests may run as root, which can read any file whatever its mode. A check that needs a file to be
// unreadable runs here: in a child process that, when it is root, first drops to the unprivileged
// "nobody" ids (65534). Files the child must write need to be writable by that user.

#include <functional>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport
{
enum class UnprivilegedRun
{
    yes,       // the check ran and returned true
    no,        // the check ran and returned false
    notRun     // the child could not drop its rights or died
};

inline UnprivilegedRun runUnprivileged (const std::function<bool()>& check)
{
    const pid_t child = ::fork();
    if (child < 0)
        return UnprivilegedRun::notRun;
    if (child == 0)
    {
        constexpr id_t nobody = 65534;
        if (::geteuid() == 0 && (::setgroups (0, nullptr) != 0 || ::setgid (nobody) != 0 || ::setuid (nobody) != 0))
            ::_exit (2);
        ::_exit (check() ? 0 : 1);
    }
    int status = 0;
    if (::waitpid (child, &status, 0) != child || ! WIFEXITED (status) || WEXITSTATUS (status) > 1)
        return UnprivilegedRun::notRun;
    return WEXITSTATUS (status) == 0 ? UnprivilegedRun::yes : UnprivilegedRun::no;
}
} // namespace testsupport
