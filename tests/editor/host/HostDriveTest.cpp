// The window as a user meets it: the test host under Xvfb (CTest runs this program inside xvfb-run),
// driven by xdotool clicks, typing and wheel turns, with screenshots taken by import for a person to
// look at. Each step waits for the host's state to show what the step must do.

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

// The host program with its stdin and stdout on pipes.
class HostProcess
{
public:
    // devices: "--nodevice" or "--nomidi" for the app without them (see the host).
    explicit HostProcess (bool plugIn, const char* devices = "--host-devices")
    {
        // Index 0 of each pipe is the read end and index 1 the write end: commands travel through
        // in, replies through out. If a pipe can't be made, the constructor returns with pid at -1
        // and both streams null, which started() reports as false and the destructor leaves alone.
        int in[2], out[2];
        if (pipe (in) != 0 || pipe (out) != 0)
            return;

        pid = fork();
        if (pid == 0)
        {
            // The child sees the pipes as its ordinary stdin and stdout. It closes the parent's
            // ends because a copy of in[1] kept here would stop its own stdin from ever reaching
            // end of file.
            dup2 (in[0], 0);
            dup2 (out[1], 1);
            close (in[1]);
            close (out[0]);
            execl (QUORBEL_EDITOR_HOST, QUORBEL_EDITOR_HOST, plugIn ? "--plugin" : "--app", devices, (char*) nullptr);
            // Reached only when execl fails. _exit leaves without running the exit handlers and
            // stdio flushes copied from the test process; the parent then reads end of file and
            // started() returns false.
            _exit (127);
        }
        // The parent gives up the child's ends. With out[1] still open here, fgets would block
        // forever after the host died instead of returning null.
        close (in[0]);
        close (out[1]);
        toHost = fdopen (in[1], "w");
        fromHost = fdopen (out[0], "r");
    }

    ~HostProcess()
    {
        // Closing the stream also flushes the quit command, and the host then meets end of file on
        // its stdin.
        if (toHost != nullptr)
        {
            fputs ("quit\n", toHost);
            fclose (toHost);
        }
        if (pid > 0)
        {
            // WNOHANG makes waitpid return 0 while the host still runs, so this allows about five
            // seconds (50 x 100 ms) for a normal exit.
            for (int i = 0; i < 50 && waitpid (pid, nullptr, WNOHANG) == 0; ++i)
                juce::Thread::sleep (100);
            // If the loop above has already reaped the host, this call returns -1 rather than 0
            // and no signal is sent. Only a host that is still running is killed, and then reaped
            // so that no zombie stays behind.
            if (waitpid (pid, nullptr, WNOHANG) == 0)
            {
                kill (pid, SIGKILL);
                waitpid (pid, nullptr, 0);
            }
        }
        if (fromHost != nullptr)
            fclose (fromHost);
    }

    // One line from the host; empty when it has gone.
    juce::String line()
    {
        // A reply has to fit in one line of at most 65535 characters; the rest of a longer one
        // would be taken as the answer to the next command. fromHost must not be null here, which
        // started() checks first.
        char buffer[65536];
        return fgets (buffer, sizeof (buffer), fromHost) != nullptr ? juce::String (buffer).trim() : juce::String();
    }

    // Commands and replies go in strict pairs: one line out, one line back. A caller that doesn't
    // care about the answer must still come through here, or the next command would read the old
    // reply.
    juce::String ask (const juce::String& command)
    {
        fputs ((command + "\n").toRawUTF8(), toHost);
        // A stream on a pipe is fully buffered. Without the flush the command would stay in this
        // process while line() waited for an answer to it.
        fflush (toHost);
        return line();
    }

    // When the host has gone the empty reply parses to a void var, whose named properties read as
    // 0, false or empty text.
    juce::var state() { return juce::JSON::parse (ask ("state")); }

    // Call once, before the first ask(): it consumes the host's greeting, which would otherwise be
    // taken as the first reply and leave each later answer one behind.
    bool started() { return fromHost != nullptr && line() == "ready"; }

private:
    // Stays -1 unless fork succeeds. The destructor must not pass -1 on, since waitpid would take
    // it as any child and kill as every process it may signal.
    pid_t pid = -1;
    FILE* toHost = nullptr;
    FILE* fromHost = nullptr;
};

// True only if the tool started, ended within ten seconds and returned 0. The arguments go to it
// without a shell, so "Night Train" stays one argument. The 0 asks for none of its output.
bool run (const juce::StringArray& command)
{
    juce::ChildProcess process;
    return process.start (command, 0) && process.waitForProcessToFinish (10000) && process.getExitCode() == 0;
}

// Bounds are [x, y, width, height] in screen pixels, because xdotool moves the pointer on the
// whole screen: [100, 40, 80, 24] gives (140, 52). The control must be in the state's bounds;
// indexing a missing one is not allowed.
juce::Point<int> centreOf (const juce::var& state, const juce::String& control)
{
    const auto b = state["bounds"][juce::Identifier (control)];
    return { (int) b[0] + (int) b[2] / 2, (int) b[1] + (int) b[3] / 2 };
}

// True means that xdotool did its work, not that the window reacted; callers check that through
// the state.
bool click (juce::Point<int> at)
{
    // Pressed and released as a hand does, not in the same instant.
    return run ({ "xdotool", "mousemove", juce::String (at.x), juce::String (at.y), "sleep", "0.4",
                  "mousedown", "1", "sleep", "0.15", "mouseup", "1" });
}

// The text goes to whatever has the keyboard focus, so a field has to be clicked first.
bool type (const juce::String& text)
{
    return run ({ "xdotool", "type", "--delay", "40", text });
}

// Each name is one key press, with modifiers joined by a plus as in "ctrl+a"; the names are sent
// in order, 80 ms apart.
bool keys (const juce::StringArray& names)
{
    juce::StringArray command { "xdotool", "key", "--delay", "80" };
    command.addArray (names);
    return run (command);
}

// Waits up to five seconds for the state to pass the check; the last state is kept for messages.
bool waitFor (HostProcess& host, juce::var& state, const std::function<bool (const juce::var&)>& check)
{
    for (int i = 0; i < 50; ++i)
    {
        // The caller's state is replaced on each round, so after a success it is the very state
        // that passed, and later lookups of bounds use the current layout.
        state = host.state();
        if (check (state))
            return true;
        juce::Thread::sleep (100);
    }
    return false;
}

// Clicks a control until the state passes the check, at most three times: on a loaded machine Xvfb can
// deliver a click before the window is ready for it. A click that never works still fails.
bool clickUntil (HostProcess& host, juce::var& state, const juce::String& control,
                 const std::function<bool (const juce::var&)>& check)
{
    // The first click aims by the state passed in, so that must already hold the control. A failed
    // wait has refreshed it, so the next attempt follows a control that moved. There is a click
    // even when the check holds beforehand: choose a check that the click itself must bring about.
    for (int attempt = 0; attempt < 3; ++attempt)
        if (click (centreOf (state, control)) && waitFor (host, state, check))
            return true;
    return false;
}

juce::StringArray shotCommand (const juce::String& name)
{
    const juce::File folder (QUORBEL_SHOT_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    // The old picture goes first, so a failed import can't leave one from an earlier run to be
    // taken for this one.
    file.deleteFile();
    return { "import", "-window", "root", file.getFullPathName() };
}

juce::File shot (const juce::String& name)
{
    // A failed screenshot marks the test as failed but lets it go on.
    const auto command = shotCommand (name);
    EXPECT_TRUE (run (command)) << name;
    return juce::File (command[command.size() - 1]);
}

// A screenshot taken while the test goes on watching: a phase can be over before a blocking one ends.
std::unique_ptr<juce::ChildProcess> startShot (const juce::String& name)
{
    // The caller keeps the process object to wait for the picture and check its exit code later.
    auto process = std::make_unique<juce::ChildProcess>();
    EXPECT_TRUE (process->start (shotCommand (name), 0)) << name;
    return process;
}

// The name is chosen here but the file is written by the host on "writemidi"; it is deleted when
// the Song goes out of scope, so the Song must outlive the loading.
struct Song
{
    juce::TemporaryFile midi { ".mid" };
};

TEST (EditorHost, AFourPartSongOnEveryTabWithFieldsPagingZoomAndPan)
{
    HostProcess host (false);
    ASSERT_TRUE (host.started());

    Song song;
    ASSERT_EQ (host.ask ("writemidi " + song.midi.getFile().getFullPathName() + " 120"), "ok");
    ASSERT_EQ (host.ask ("load " + song.midi.getFile().getFullPathName()), "ok");

    juce::var s;
    ASSERT_TRUE (waitFor (host, s, [] (const juce::var& v) { return (int) v["bars"] == 120; })) << juce::JSON::toString (s);
    EXPECT_EQ ((int) s["width"], 1320);
    EXPECT_EQ ((int) s["height"], 880);
    EXPECT_EQ ((int) s["kind"], 1);

    // Tab N must show kind N. The window opens on kind 1, so starting from tab 0 makes each click
    // change the kind, and no check can pass on the state from before its click.
    for (int tab = 0; tab < 8; ++tab)
    {
        if (! clickUntil (host, s, "tab" + juce::String (tab), [tab] (const juce::var& v) { return (int) v["kind"] == tab; }))
        {
            // The picture comes before FAIL, which returns from the test at once.
            shot ("failed-tab");
            FAIL() << tab << " " << juce::JSON::toString (s).toStdString();
        }
        EXPECT_EQ (s["notice"].toString(), "") << tab;
        EXPECT_GE ((int) s["pageCount"], 1);
        if (tab == 4)
            shot ("app-1320-bass");
    }

    // The loop ended on tab 7. The hint is noted before the choice so that a change from it shows
    // that another part was taken.
    ASSERT_TRUE (clickUntil (host, s, "tab1", [] (const juce::var& v) { return (int) v["kind"] == 1; }));
    const auto hintBefore = s["partHint"].toString();
    ASSERT_TRUE (click (centreOf (s, "part")));
    // The keys go to whatever has the focus, so what the click opens needs a moment to appear
    // before they are sent.
    juce::Thread::sleep (300);
    ASSERT_TRUE (keys ({ "Down", "Down", "Return" }));
    EXPECT_TRUE (waitFor (host, s, [&] (const juce::var& v) { return v["partHint"].toString() != hintBefore; }))
        << s["partHint"].toString().toStdString();
    EXPECT_FALSE (s["partText"].toString().startsWith ("AUTO"));

    // The title must reach two places: the header as typed, and the start of the status line in
    // capitals, followed by three spaces.
    ASSERT_TRUE (click (centreOf (s, "field0")));
    ASSERT_TRUE (type ("Night Train"));
    EXPECT_TRUE (waitFor (host, s, [] (const juce::var& v)
    {
        return v["headerTitle"].toString() == "Night Train" && v["status"].toString().startsWith ("NIGHT TRAIN   ");
    })) << s["status"].toString().toStdString();

    ASSERT_TRUE (click (centreOf (s, "tempo")));
    ASSERT_TRUE (type ("100"));
    // The spaces on both sides make this the whole number: "1 BPM" and "10 BPM" while typing, or
    // "1100 BPM" from an old value left in the field, don't match.
    EXPECT_TRUE (waitFor (host, s, [] (const juce::var& v) { return v["status"].toString().contains ("   100 BPM   "); }))
        << s["status"].toString().toStdString() << " field \"" << s["tempoText"].toString().toStdString() << "\""
        << ((bool) s["tempoFocused"] ? " focused" : " without the focus");

    // Keys typed while the window is busy and then asks the server something wait in Xlib's queue; the
    // window's tick has them handled without any further input.
    ASSERT_TRUE (keys ({ "ctrl+a", "BackSpace" }));
    // Started without waiting, because the keys must arrive during the busy spell: xdotool sleeps
    // 0.2 s and then types two characters, well inside the 900 ms. run() would return only after
    // the typing, before the host was busy.
    juce::ChildProcess typing;
    ASSERT_TRUE (typing.start (juce::StringArray { "xdotool", "sleep", "0.2", "type", "--delay", "20", "96" }, 0));
    ASSERT_EQ (host.ask ("busy 900"), "ok");
    // Once xdotool has ended both keys have been sent, so the wait below measures only how the
    // window handles them.
    ASSERT_TRUE (typing.waitForProcessToFinish (10000));
    EXPECT_TRUE (waitFor (host, s, [] (const juce::var& v) { return v["tempoText"].toString() == "96"; }))
        << "field \"" << s["tempoText"].toString().toStdString() << "\"";

    // With a single page the next button would have nowhere to go. Pages count from 0.
    ASSERT_GT ((int) s["pageCount"], 1);
    EXPECT_TRUE (clickUntil (host, s, "nextPage", [] (const juce::var& v) { return (int) v["page"] == 1; }));
    EXPECT_TRUE (clickUntil (host, s, "prevPage", [] (const juce::var& v) { return (int) v["page"] == 0; }));
    EXPECT_TRUE (clickUntil (host, s, "zoomIn", [] (const juce::var& v) { return std::abs ((double) v["zoom"] - 1.25) < 1e-6; }));

    const auto page = centreOf (s, "page");
    // Button 4 is a wheel turn upwards in X. The pointer is put over the page first, since wheel
    // events go to what lies under it. The check asks for more than 1.3, clearly past the 1.25
    // just reached, without fixing the size of a wheel step.
    ASSERT_TRUE (run ({ "xdotool", "mousemove", juce::String (page.x), juce::String (page.y), "sleep", "0.1",
                        "keydown", "ctrl", "click", "4", "keyup", "ctrl" }));
    EXPECT_TRUE (waitFor (host, s, [] (const juce::var& v) { return (double) v["zoom"] > 1.3; }));
    shot ("app-1320-zoomed");

    // A press on the page's top margin, clear of every bar, then a drag to the right brings the page's
    // left side back into view (zooming about the page's centre scrolled it out).
    const auto b = s["bounds"]["page"];
    const int x = (int) b[0] + 200, y = (int) b[1] + 15;
    const double before = s["scrollX"];
    // The drag moves 120 pixels, so there must be more than that to scroll back; otherwise the
    // left edge would stop it early. From a scrollX of 300, for example, it must end at 180,
    // within one pixel.
    ASSERT_GT (before, 120.0);
    // Two moves of 60 pixels with pauses give the window separate steps to follow while the button
    // is down, instead of one jump.
    ASSERT_TRUE (run ({ "xdotool", "mousemove", juce::String (x), juce::String (y), "mousedown", "1", "sleep", "0.1",
                        "mousemove", juce::String (x + 60), juce::String (y), "sleep", "0.1",
                        "mousemove", juce::String (x + 120), juce::String (y), "sleep", "0.1", "mouseup", "1" }));
    EXPECT_TRUE (waitFor (host, s, [before] (const juce::var& v) { return std::abs ((double) v["scrollX"] - (before - 120.0)) < 1.0; }))
        << before << " -> " << (double) s["scrollX"];

    // Smaller, larger, then back to the opening size. The pause lets the window lay itself out
    // again before the picture.
    for (const auto& size : { juce::Point<int> (1000, 680), juce::Point<int> (2600, 2000), juce::Point<int> (1320, 880) })
    {
        ASSERT_EQ (host.ask ("size " + juce::String (size.x) + " " + juce::String (size.y)), "ok");
        juce::Thread::sleep (500);
        shot ("app-" + juce::String (size.x));
    }
}

TEST (EditorHost, ATakeInThePlugInGrowsTheChartAndTheStatusLine)
{
    HostProcess host (true);
    ASSERT_TRUE (host.started());

    juce::var s;
    // The idle caption is RECORD in the plug-in and PLAY IN in the app.
    ASSERT_TRUE (waitFor (host, s, [] (const juce::var& v) { return v["recordCaption"].toString() == "RECORD"; }));
    EXPECT_TRUE (clickUntil (host, s, "record", [] (const juce::var& v) { return v["recordCaption"].toString() == "STOP"; }));

    ASSERT_EQ (host.ask ("play 120"), "ok");
    // Channel 1, velocity 100. Each note sounds for 400 ms and ends before the next begins, so the
    // take holds three separate notes.
    for (const int pitch : { 60, 64, 67 })
    {
        host.ask ("noteon 1 " + juce::String (pitch) + " 100");
        juce::Thread::sleep (400);
        host.ask ("noteoff 1 " + juce::String (pitch));
    }
    EXPECT_TRUE (waitFor (host, s, [] (const juce::var& v) { return v["status"].toString() == "RECORDING  -  3 NOTES"; }))
        << s["status"].toString().toStdString();

    ASSERT_EQ (host.ask ("stop"), "ok");
    // Stopping the transport doesn't end the take: the count stays at three and the line adds what
    // to do next. The take ends with the second click on record below.
    EXPECT_TRUE (waitFor (host, s, [] (const juce::var& v)
    {
        return v["status"].toString() == "RECORDING  -  3 NOTES  -  PRESS PLAY IN YOUR HOST";
    })) << s["status"].toString().toStdString();
    shot ("plugin-1320-recording");

    EXPECT_TRUE (clickUntil (host, s, "record", [] (const juce::var& v) { return v["recordCaption"].toString() == "RECORD"; }));
    EXPECT_GE ((int) s["bars"], 1);
    EXPECT_EQ (s["notice"].toString(), "");
}

} // namespace

TEST (EditorHost, PlayInThenPlayWithThePlayheadPausingAndPickingABar)
{
    HostProcess host (false);
    ASSERT_TRUE (host.started());
    // clickUntil finds its control in the state it is given, so one is fetched before the first
    // click.
    juce::var s = host.state();

    // PLAY IN at 100 BPM on the piano with one bar of count-in.
    ASSERT_TRUE (clickUntil (host, s, "record", [] (const juce::var& v) { return v["bounds"].hasProperty ("sheetTempo"); }));
    ASSERT_TRUE (click (centreOf (s, "sheetTempo")));
    ASSERT_TRUE (keys ({ "ctrl+a" }));
    ASSERT_TRUE (type ("100"));
    shot ("play-in-sheet");
    ASSERT_TRUE (keys ({ "Return" }));

    juce::StringArray counts;
    // At 100 BPM a count lasts 0.6 s, so a look about every 50 ms catches each one several times
    // and contains() keeps the first. Four counts take 2.4 s, inside the 4 s or more this loop
    // allows. A screenshot here would block and could miss a count.
    for (int i = 0; i < 80 && ! s["status"].toString().startsWith ("RECORDING"); ++i)
    {
        s = host.state();
        const auto status = s["status"].toString();
        if (status.startsWith ("COUNT-IN") && ! counts.contains (status))
            counts.add (status);
        juce::Thread::sleep (50);
    }
    EXPECT_EQ (counts, juce::StringArray ({ "COUNT-IN  4   PIANO   100 BPM", "COUNT-IN  3   PIANO   100 BPM",
                                            "COUNT-IN  2   PIANO   100 BPM", "COUNT-IN  1   PIANO   100 BPM" }));
    // The loop also ends when its rounds run out, so reaching the recording is checked separately.
    ASSERT_TRUE (s["status"].toString().startsWith ("RECORDING PIANO   BAR 1")) << s["status"].toString();

    for (const int pitch : { 60, 64, 67 })
    {
        host.ask ("noteon 1 " + juce::String (pitch) + " 100");
        juce::Thread::sleep (300);
        host.ask ("noteoff 1 " + juce::String (pitch));
        juce::Thread::sleep (200);
    }
    EXPECT_TRUE (waitFor (host, s, [] (const juce::var& v) { return (int) v["notes"] == 3; }));
    shot ("play-in-recorded");
    ASSERT_TRUE (clickUntil (host, s, "record", [] (const juce::var& v) { return v["recordCaption"].toString() == "PLAY IN"; }));

    // PLAY a long song on the MD page: the bar counts up and the page turns.
    Song song;
    ASSERT_EQ (host.ask ("writemidi " + song.midi.getFile().getFullPathName() + " 40"), "ok");
    ASSERT_EQ (host.ask ("load " + song.midi.getFile().getFullPathName()), "ok");
    // Kind 7 is the last of the eight tabs, chosen by command here rather than by a click.
    ASSERT_EQ (host.ask ("kind 7"), "ok");
    s = host.state();
    ASSERT_TRUE (clickUntil (host, s, "play", [] (const juce::var& v) { return (bool) v["playing"]; }));
    EXPECT_TRUE (waitFor (host, s, [] (const juce::var& v) { return v["barLabel"].toString() == "BAR 2"; })) << s["barLabel"].toString();
    // Up to three waits of five seconds, as the first page takes longer to play than one wait
    // allows. Their results are left to the check that follows.
    for (int i = 0; i < 3 && (int) s["page"] == 0; ++i)
        waitFor (host, s, [] (const juce::var& v) { return (int) v["page"] > 0; });
    EXPECT_EQ ((int) s["page"], 1);
    shot ("play-page-turned");

    // Space pauses where it is and plays on from there.
    // (Pressed again only when a loaded Xvfb lost the first key.)
    const auto spaceUntil = [&] (bool playing)
    {
        // Space toggles, so each press is followed by a wait for the wanted state before another
        // one is sent.
        for (int attempt = 0; attempt < 3; ++attempt)
            if (keys ({ "space" }) && waitFor (host, s, [playing] (const juce::var& v) { return (bool) v["playing"] == playing; }))
                return true;
        return false;
    };
    ASSERT_TRUE (spaceUntil (false));
    const auto pausedAt = s["barLabel"].toString();
    juce::Thread::sleep (600);
    // Read afresh from the host, since s still holds the moment of the pause.
    EXPECT_EQ (host.state()["barLabel"].toString(), pausedAt);
    ASSERT_TRUE (spaceUntil (true));

    // A bar picked while playing: playback goes on from there.
    const int before = (int) s["playBar"];
    const auto page = s["bounds"]["page"];
    // Half across and three fifths down the page: for a page at [300, 100, 800, 700] that is (700,
    // 520). The bar hit there isn't fixed, so the check asks only that one is selected and that
    // playback is in it.
    ASSERT_TRUE (click ({ (int) page[0] + (int) page[2] / 2, (int) page[1] + (int) page[3] * 3 / 5 }));
    EXPECT_TRUE (waitFor (host, s, [&] (const juce::var& v) { return (int) v["selectedBar"] > 0 && (int) v["playBar"] == (int) v["selectedBar"]; }))
        << juce::JSON::toString (s) << " before " << before;
    shot ("play-bar-picked");
}

TEST (EditorHost, RecordAgainstTheHostAndFollowIt)
{
    HostProcess host (true);
    ASSERT_TRUE (host.started());
    juce::var s = host.state();

    ASSERT_TRUE (clickUntil (host, s, "record", [] (const juce::var& v) { return v["recordCaption"].toString() == "STOP"; }));
    ASSERT_EQ (host.ask ("play 120"), "ok");
    // Each note takes 800 ms, so the four last 3.2 s. At 120 BPM a bar of four beats is 2 s, which
    // is why the take must reach a second bar.
    for (const int pitch : { 48, 52, 55, 60 })
    {
        host.ask ("noteon 1 " + juce::String (pitch) + " 100");
        juce::Thread::sleep (400);
        host.ask ("noteoff 1 " + juce::String (pitch));
        juce::Thread::sleep (400);
    }
    EXPECT_TRUE (waitFor (host, s, [] (const juce::var& v) { return (int) v["notes"] == 4 && (int) v["bars"] >= 2; }))
        << juce::JSON::toString (s);
    shot ("record-grown");
    ASSERT_EQ (host.ask ("stop"), "ok");
    ASSERT_TRUE (clickUntil (host, s, "record", [] (const juce::var& v) { return v["recordCaption"].toString() == "RECORD"; }));

    // FOLLOW: the page follows the host's playhead, and not once it is off.
    Song song;
    ASSERT_EQ (host.ask ("writemidi " + song.midi.getFile().getFullPathName() + " 40"), "ok");
    ASSERT_EQ (host.ask ("load " + song.midi.getFile().getFullPathName()), "ok");
    // At 240 BPM a bar of four beats lasts one second, so the playhead is soon in later bars. The
    // transport keeps running through both clicks on follow, so what changes below comes from that
    // button.
    ASSERT_EQ (host.ask ("play 240"), "ok");
    EXPECT_TRUE (waitFor (host, s, [] (const juce::var& v) { return (int) v["playBar"] >= 2; })) << juce::JSON::toString (s);
    shot ("follow-on");
    // A playBar of -1 means that no bar is being followed. It is read again after 600 ms to show
    // that the moving transport doesn't bring it back.
    ASSERT_TRUE (clickUntil (host, s, "follow", [] (const juce::var& v) { return (int) v["playBar"] == -1; }));
    juce::Thread::sleep (600);
    EXPECT_EQ ((int) host.state()["playBar"], -1);
    ASSERT_TRUE (clickUntil (host, s, "follow", [] (const juce::var& v) { return (int) v["playBar"] >= 2; }));
    ASSERT_EQ (host.ask ("stop"), "ok");
}

TEST (EditorHost, ADroppedGrooveIsHeardChartedAndSavedAsMidi)
{
    HostProcess host (false);
    ASSERT_TRUE (host.started());
    // The sheet reads a tempo hint from digits in a file's name: the groove's name has none, unlike a
    // temporary file's random one.
    juce::TemporaryFile folder, m4a (".m4a"), saved (".mid");
    ASSERT_TRUE (folder.getFile().createDirectory().wasOk());
    const auto groove = folder.getFile().getChildFile ("groove.wav");
    ASSERT_EQ (host.ask ("writegroove " + groove.getFullPathName()), "ok");
    // Text under an audio file's name, for the refusal at the end of the test.
    ASSERT_TRUE (m4a.getFile().replaceWithText ("not audio"));
    ASSERT_EQ (host.ask ("drop " + groove.getFullPathName()), "ok");

    // The first screenshot of each phase the sheet shows on its way (the host keeps every status shown).
    juce::StringArray seen;
    juce::var sheet;
    std::vector<std::unique_ptr<juce::ChildProcess>> shots;
    // At least 30 seconds (600 x 50 ms) for the whole hearing. If it ends in neither READY nor
    // STOPPED, the check of the last status below fails.
    for (int i = 0; i < 600; ++i)
    {
        sheet = juce::JSON::parse (host.ask ("sheet"));
        const auto status = sheet["status"].toString();
        // seen takes each change of status, but a picture is started only when the first word
        // changes: going from 12% to 30% while HEARING adds an entry and no picture. The number in
        // the name counts statuses, so it can skip; letters and spaces alone are kept from the
        // status for the file name.
        if (seen.isEmpty() || seen[seen.size() - 1] != status)
        {
            if (seen.isEmpty() || ! seen[seen.size() - 1].upToFirstOccurrenceOf (" ", false, false)
                                        .equalsIgnoreCase (status.upToFirstOccurrenceOf (" ", false, false)))
                shots.push_back (startShot ("audio-" + juce::String (seen.size()) + "-" + status.retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZ ")));
            seen.add (status);
        }
        if (status.startsWith ("READY") || status == "STOPPED")
            break;
        juce::Thread::sleep (50);
    }
    for (auto& process : shots)
        EXPECT_TRUE (process->waitForProcessToFinish (10000) && process->getExitCode() == 0);
    // Polling can miss a short status, so the checks use the host's own list and not seen.
    juce::StringArray shown;
    for (const auto& status : *sheet["statuses"].getArray())
        shown.add (status.toString());
    ASSERT_FALSE (shown.isEmpty());
    const auto all = shown.joinIntoString (" | ");
    // fromUTF8 is needed because a juce::String made from a plain literal expects ASCII.
    const juce::String ellipsis = juce::String::fromUTF8 ("…");
    const auto hearing = "HEARING THE NOTES" + ellipsis + " ";
    // Reading, then hearing with its share counting up (a hearing shorter than one tick of the sheet
    // shows none), then ready.
    EXPECT_EQ (shown[0], "READING" + ellipsis) << all;
    int share = 0;
    // The entries between the first and the last. For READING, 12%, 57%, READY it visits indices 1
    // and 2 and share goes from 0 to 12 to 57; with two entries it doesn't run. getIntValue stops
    // at the percent sign.
    for (int i = 1; i + 1 < shown.size(); ++i)
    {
        EXPECT_TRUE (shown[i].startsWith (hearing) && shown[i].endsWith ("%")) << all;
        const int now = shown[i].fromFirstOccurrenceOf (hearing, false, false).getIntValue();
        EXPECT_GE (now, share) << all;
        share = now;
    }
    EXPECT_EQ (shown[shown.size() - 1], juce::String::fromUTF8 ("READY · 8 BARS")) << all;
    shot ("audio-ready");

    // The path for the saved file is given before the click that needs it.
    ASSERT_EQ (host.ask ("answer " + saved.getFile().getFullPathName()), "ok");
    // The sheet's reply holds its rectangles at the top level, not under "bounds", so centreOf
    // doesn't fit. They come from the last poll above.
    const auto centre = [&] (const char* name)
    {
        const auto b = sheet[juce::Identifier (name)];
        return juce::Point<int> ((int) b[0] + (int) b[2] / 2, (int) b[1] + (int) b[3] / 2);
    };
    ASSERT_TRUE (click (centre ("save")));
    // Gives the save up to about five seconds; the check below reads the status again and decides.
    for (int i = 0; i < 50 && ! juce::JSON::parse (host.ask ("sheet"))["editorStatus"].toString().startsWith ("SAVED"); ++i)
        juce::Thread::sleep (100);
    EXPECT_EQ (juce::JSON::parse (host.ask ("sheet"))["editorStatus"].toString(),
               "SAVED " + saved.getFile().getFileName().toUpperCase());
    // More than a bare MIDI header, which is 14 bytes.
    EXPECT_GT (saved.getFile().getSize(), 100);

    ASSERT_TRUE (click (centre ("build")));
    juce::var s;
    EXPECT_TRUE (waitFor (host, s, [] (const juce::var& v) { return v["status"].toString().endsWith (" HEARD - CHARTED."); }))
        << juce::JSON::toString (s);
    // The reply has a "status" only while the sheet is open; editorStatus is there afterwards too.
    for (int i = 0; i < 50 && juce::JSON::parse (host.ask ("sheet")).hasProperty ("status"); ++i)
        juce::Thread::sleep (100);
    EXPECT_FALSE (juce::JSON::parse (host.ask ("sheet")).hasProperty ("status")) << "BUILD CHARTS closes the sheet";
    shot ("audio-charted");

    ASSERT_EQ (host.ask ("drop " + m4a.getFile().getFullPathName()), "ok");
    for (int i = 0; i < 50 && ! juce::JSON::parse (host.ask ("sheet"))["editorStatus"].toString().startsWith ("COULD"); ++i)
        juce::Thread::sleep (100);
    EXPECT_EQ (juce::JSON::parse (host.ask ("sheet"))["editorStatus"].toString(),
               "COULD NOT READ " + m4a.getFile().getFileName().toUpperCase() + " AS AUDIO.");
    shot ("audio-m4a");
}

TEST (EditorHost, WithoutDevicesEveryStartSaysWhatIsMissingAndWhereToChooseIt)
{
    const juce::String noOutput = "NO AUDIO OUTPUT IS OPEN - CHOOSE ONE IN OPTIONS, AUDIO/MIDI SETTINGS";
    const juce::String noMidiInput = "NO MIDI INPUT IS ON - TURN ONE ON IN OPTIONS, AUDIO/MIDI SETTINGS";

    // By host: what PLAY says (empty: it plays) and what GO says.
    struct Case { const char* devices; juce::String play, go; };
    // Without a MIDI input the song can still be heard, so only GO has something to say; without
    // an output both do.
    const Case cases[] = { { "--nodevice", noOutput, noOutput }, { "--nomidi", {}, noMidiInput } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.devices);
        HostProcess host (false, c.devices);
        ASSERT_TRUE (host.started());
        // The skip leaves the whole test, not just this case.
        if (c.play.isNotEmpty() && (bool) host.state()["deviceOpen"])
            GTEST_SKIP() << "this machine has a sound card: its output opened";
        // Drops the two dashes: "--nodevice" becomes "nodevice" in the picture names.
        const juce::String shotName = juce::String (c.devices).substring (2);

        Song song;
        ASSERT_EQ (host.ask ("writemidi " + song.midi.getFile().getFullPathName() + " 16"), "ok");
        ASSERT_EQ (host.ask ("load " + song.midi.getFile().getFullPathName()), "ok");
        juce::var s;
        ASSERT_TRUE (waitFor (host, s, [] (const juce::var& v) { return v["status"].toString().endsWith (" 16 BARS"); }))
            << s["status"].toString();
        // Kept to show later that the message gives way to this same line.
        const auto summary = s["status"].toString();

        // PLAY: said in the status line, and the button stays PLAY.
        if (c.play.isNotEmpty())
        {
            ASSERT_TRUE (clickUntil (host, s, "play", [&] (const juce::var& v) { return v["status"].toString() == c.play; }))
                << s["status"].toString();
            shot ("no-devices-" + shotName + "-play");
            // Long enough for playback that started late to show itself.
            juce::Thread::sleep (500);
            s = host.state();
            EXPECT_EQ (s["playCaption"].toString(), "PLAY");
            EXPECT_FALSE ((bool) s["playing"]);
        }
        else
        {
            // Played and stopped again, so that PLAY IN begins with nothing sounding.
            ASSERT_TRUE (clickUntil (host, s, "play", [] (const juce::var& v) { return (bool) v["playing"]; }));
            ASSERT_TRUE (clickUntil (host, s, "play", [] (const juce::var& v) { return ! (bool) v["playing"]; }));
        }

        // PLAY IN, then GO: said, the button is PLAY IN again and the song is still the one shown.
        ASSERT_TRUE (clickUntil (host, s, "record", [] (const juce::var& v) { return v["bounds"].hasProperty ("sheetTempo"); }));
        ASSERT_TRUE (keys ({ "Return" }));
        ASSERT_TRUE (waitFor (host, s, [&] (const juce::var& v) { return v["status"].toString() == c.go; }))
            << s["status"].toString();
        shot ("no-devices-" + shotName + "-go");
        EXPECT_EQ (s["recordCaption"].toString(), "PLAY IN");
        EXPECT_EQ ((int) s["bars"], 16);
        // The message is temporary. After four seconds the song's summary must be back, and no
        // count-in may have begun meanwhile.
        juce::Thread::sleep (4000);
        s = host.state();
        EXPECT_EQ (s["status"].toString(), summary);
        EXPECT_EQ (s["recordCaption"].toString(), "PLAY IN");

        if (c.play.isEmpty())
            continue;

        // The audio sheet's PLAY says it too, and plays nothing.
        juce::TemporaryFile folder;
        ASSERT_TRUE (folder.getFile().createDirectory().wasOk());
        const auto groove = folder.getFile().getChildFile ("groove.wav");
        ASSERT_EQ (host.ask ("writegroove " + groove.getFullPathName()), "ok");
        ASSERT_EQ (host.ask ("drop " + groove.getFullPathName()), "ok");
        juce::var sheet;
        // The assignment inside the condition keeps each reply, so after the loop sheet is the one
        // that has the button's rectangle.
        for (int i = 0; i < 50 && ! (sheet = juce::JSON::parse (host.ask ("sheet"))).hasProperty ("play"); ++i)
            juce::Thread::sleep (100);
        ASSERT_TRUE (sheet.hasProperty ("play"));
        const auto b = sheet["play"];
        ASSERT_TRUE (click ({ (int) b[0] + (int) b[2] / 2, (int) b[1] + (int) b[3] / 2 }));
        for (int i = 0; i < 50 && juce::JSON::parse (host.ask ("sheet"))["editorStatus"].toString() != c.play; ++i)
            juce::Thread::sleep (100);
        // One fresh reply for the three checks, so that they speak of the same moment.
        sheet = juce::JSON::parse (host.ask ("sheet"));
        EXPECT_EQ (sheet["editorStatus"].toString(), c.play);
        EXPECT_EQ (sheet["soundNotice"].toString(), c.play) << "said on the sheet, not only behind it";
        EXPECT_FALSE ((bool) sheet["previewPlaying"]);
        shot ("no-devices-" + shotName + "-sheet-play");
    }
}
