// The updater's tests open real windows and talk to a real local server. HOME is a fresh temporary
// folder (settings file, Downloads), the font folders are pinned, and when there is no display an
// Xvfb server of our own is started on a display number it picks itself (no race between test
// processes). JUCE is started; tests pump the message queue themselves.

#include "XErrors.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/prctl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// An Xvfb server for this process, stopped when it goes. It takes a display number well away from :0:
// JUCE programs without DISPLAY fall back to :0.0, and must not find this server there.
class OwnDisplay
{
public:
    OwnDisplay()
    {
        for (int attempt = 0; attempt < 50 && pid == 0; ++attempt)
            start (1000 + (int) ((getpid() * 13 + attempt) % 30000));
    }

    ~OwnDisplay() { stop(); }

private:
    // Starts Xvfb on :number and waits until it listens (it writes the number to the pipe then); on a
    // taken number it exits and the pipe ends empty.
    void start (int number)
    {
        int fds[2];
        if (pipe (fds) != 0)
            return;

        const std::string display = ":" + std::to_string (number);
        const std::string fd = std::to_string (fds[1]);
        const char* argv[] = { "Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24",
                               "-nolisten", "tcp", nullptr };
        pid = fork();
        if (pid == 0)
        {
            // The server goes with this process, however it ends.
            prctl (PR_SET_PDEATHSIG, SIGTERM);
            close (fds[0]);
            execvp ("Xvfb", const_cast<char**> (argv));
            _exit (127);
        }
        if (pid < 0)
            pid = 0;
        close (fds[1]);

        std::string written;
        char c = 0;
        while (pid != 0 && read (fds[0], &c, 1) == 1 && c != '\n')
            written += c;
        close (fds[0]);

        if (written.empty())
            stop();
        else
            setenv ("DISPLAY", display.c_str(), 1);
    }

    void stop()
    {
        if (pid != 0)
        {
            kill (pid, SIGTERM);
            waitpid (pid, nullptr, 0);
            pid = 0;
        }
    }

    pid_t pid = 0;
};

} // namespace

int main (int argc, char** argv)
{
    setenv ("JUCE_FONT_PATH", QUORBEL_TEST_FONT_PATH, 0);
    testing::InitGoogleTest (&argc, argv);
    if (GTEST_FLAG_GET (list_tests))
        return RUN_ALL_TESTS();

    std::string home = (std::filesystem::temp_directory_path() / "quorbel-updater-XXXXXX").string();
    if (mkdtemp (home.data()) == nullptr)
        return 1;
    setenv ("HOME", home.c_str(), 1);
    // The server is on 127.0.0.1: a proxy from the environment must not stand between.
    for (const char* name : { "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy" })
        unsetenv (name);

    int result = 0;
    {
        std::unique_ptr<OwnDisplay> display;
        if (getenv ("DISPLAY") == nullptr)
            display = std::make_unique<OwnDisplay>();

        letXErrorsPass();
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    std::filesystem::remove_all (home);
    return result;
}
