// GoogleTest entry shared by every test program. GUI programs get a
// QApplication, the rest a QCoreApplication. Listing the tests needs neither.
//
// Each GUI program runs on an X server of its own (Xvfb, started here and
// ended with the program): programs that CTest runs side by side would
// otherwise share one pointer, one focus and one stacking order, and a
// pointer left over one program's popup picks its item.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstring>
#include <memory>

#ifdef ZEMLAR_GUI_TEST
#include "shell/Application.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class TPrivateDisplay
{
public:
    ~TPrivateDisplay()
    {
        if (Pid > 0) {
            kill(Pid, SIGTERM);
            waitpid(Pid, nullptr, 0);
        }
    }

    // Starts "Xvfb -displayfd" and points DISPLAY at it; false leaves
    // DISPLAY as it was.
    bool Start()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        const pid_t parent = getpid();
        Pid = fork();
        if (Pid < 0) {
            close(fds[0]);
            close(fds[1]);
            return false;
        }
        if (Pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent)
                _exit(1);
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-dpi", "96",
                   "-nolisten", "tcp", "-noreset", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (poll(&p, 1, 10000) > 0) {
            char c;
            const ssize_t n = read(fds[0], &c, 1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || c == '\n')
                break;
            number += c;
        }
        close(fds[0]);
        if (number.empty()) {
            std::fprintf(stderr, "Xvfb did not start; using DISPLAY as given\n");
            kill(Pid, SIGTERM);
            waitpid(Pid, nullptr, 0);
            Pid = -1;
            return false;
        }
        setenv("DISPLAY", (":" + number).c_str(), 1);
        unsetenv("XAUTHORITY");
        unsetenv("WAYLAND_DISPLAY");
        return true;
    }

private:
    pid_t Pid = -1;
};

} // namespace
#endif

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    std::unique_ptr<QCoreApplication> app;
#ifdef ZEMLAR_GUI_TEST
    TPrivateDisplay display; // outlives the application
    const char *shared = std::getenv("ZEMLAR_TEST_SHARED_DISPLAY");
    if (!shared || std::strcmp(shared, "1") != 0)
        display.Start();
    app = std::make_unique<zemlar::TZemlarApplication>(argc, argv);
#else
    app = std::make_unique<QCoreApplication>(argc, argv);
#endif
    const int result = RUN_ALL_TESTS();
    app.reset();
    return result;
}
