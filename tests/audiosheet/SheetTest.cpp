// The sheet over real files: a rendered groove heard to READY with its bars, a kind change that hears
// again without reading, Escape while working, the controls with an injected clock, and the preview
// through a real SongPlayer rendered in blocks.

#include "AudioFixtures.h"
#include "AudioSheet.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using quorbel::listen::Kind;

// Runs the sheet's timer until its worker has ended, noting every status shown.
juce::StringArray runUntilIdle (AudioSheet& sheet)
{
    juce::StringArray shown;
    for (int i = 0; i < 6000 && (sheet.job != nullptr || i == 0); ++i)
    {
        sheet.timerCallback();
        if (shown.isEmpty() || shown[shown.size() - 1] != sheet.statusLabel.getText())
            shown.add (sheet.statusLabel.getText());
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return shown;
}

// The fixture's render (noise seed 1) ends on a hat after the last beat, loud enough that a beat tracker
// following its chain onto that hat squeezes the last beats and reads nine bars.
juce::File grooveFile (const juce::String& name)
{
    const auto file = fixtures::folder ("groove").getChildFile (name);
    if (! file.existsAsFile())
        fixtures::write (file, { fixtures::groove (120.0, 8, 1.0) }, 44100.0, "wav");
    return file;
}

// Renders the player in blocks of 512 at 44.1 kHz until it has played seconds more or stopped, giving
// the read-ahead thread time whenever a block found nothing to play yet.
void render (SongPlayer& player, double seconds)
{
    juce::AudioBuffer<float> buffer (2, 512);
    const double target = player.position.load() + seconds;
    for (int i = 0; i < 200000 && player.playing.load() && player.position.load() < target - 1e-9; ++i)
    {
        const double before = player.position.load();
        buffer.clear();
        player.process (buffer, nullptr);
        if (player.position.load() == before)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}
} // namespace

TEST (Sheet, ARenderedGrooveIsHeardToReadyWithItsBars)
{
    const auto file = grooveFile ("groove.wav");
    AudioSheet sheet ({ file }, nullptr);
    juce::StringArray messages;
    sheet.onMessage = [&] (const juce::String& m) { messages.add (m); };
    sheet.setSize (1000, 800);

    const auto shown = runUntilIdle (sheet);
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");
    EXPECT_TRUE (shown.joinIntoString ("|").contains (juce::String::fromUTF8 ("READING…"))) << shown.joinIntoString ("|");
    EXPECT_EQ (sheet.rows[0]->kind, Kind::Full);
    ASSERT_TRUE (sheet.ready);
    EXPECT_EQ (sheet.statusLabel.getText(), juce::String::fromUTF8 ("READY · 8 BARS"));
    EXPECT_NEAR (sheet.result.pulseBpm, 120.0, 1.0);
    EXPECT_NEAR (sheet.result.barOneSec, 1.0, 0.05);
    EXPECT_NEAR (sheet.rows[0]->durationSec, 17.0, 0.01);
    EXPECT_NEAR ((double) sheet.rows[0]->peaks.size(), 1700.0, 1.0);
    EXPECT_TRUE (sheet.buildButton.isEnabled());

    // Heard as a full mix, not as drums: a change to DRUMS assembles again, and back to BASS hears again
    // without reading.
    sheet.chooseKind (0, Kind::Drums);
    EXPECT_EQ (sheet.job, nullptr);
    sheet.chooseKind (0, Kind::Bass);
    const auto again = runUntilIdle (sheet);
    EXPECT_FALSE (again.joinIntoString ("|").contains ("READING")) << again.joinIntoString ("|");
}

TEST (Sheet, TheMeterHeardIsTheMeterShownUntilOneIsChosen)
{
    // Eight bars of 3/4 at 132 with its bass and kit, dropped as one file.
    fixtures::Groove waltz;
    waltz.meter = "3/4";
    waltz.bpm = 132.0;
    waltz.silence = 0.5;
    const auto file = fixtures::folder ("waltz").getChildFile ("waltz.wav");
    ASSERT_TRUE (fixtures::write (file, { fixtures::render (waltz) }, 44100.0, "wav"));
    AudioSheet sheet ({ file }, nullptr);
    sheet.setSize (1000, 800);
    runUntilIdle (sheet);
    ASSERT_TRUE (sheet.ready);
    EXPECT_EQ (sheet.result.meter, "3/4");
    EXPECT_EQ (sheet.meterName, "auto");
    for (auto* button : sheet.meterButtons)
        EXPECT_EQ (button->getToggleState(), button->getButtonText() == "3/4") << button->getButtonText();
    EXPECT_NEAR (sheet.result.barOneSec, 0.5, 0.07);
    // A tempo typed counts the pulses of the meter shown, which stays chosen.
    sheet.setTempo (120.0);
    EXPECT_EQ (sheet.meterName, "3/4");
    EXPECT_EQ (sheet.result.meter, "3/4");
    EXPECT_TRUE (sheet.result.tempoSet);
}

TEST (Sheet, EscapeWhileWorkingClosesWithoutAMessage)
{
    const auto file = grooveFile ("groove.wav");
    // At once (reading), and as soon as the worker starts hearing: a fixed wait could outlast a fast
    // machine's whole hearing of the groove.
    for (const juce::String phase : { "", "HEARING" })
    {
        SCOPED_TRACE (phase);
        AudioSheet sheet ({ file }, nullptr);
        int closed = 0;
        juce::StringArray messages;
        sheet.onClose = [&] { ++closed; };
        sheet.onMessage = [&] (const juce::String& m) { messages.add (m); };
        const auto status = [&sheet]
        {
            const juce::ScopedLock sl (sheet.job->lock);
            return sheet.job->status;
        };
        for (int i = 0; i < 20000 && ! status().startsWith (phase); ++i)
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        ASSERT_TRUE (status().startsWith (phase)) << status();
        sheet.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        runUntilIdle (sheet);
        EXPECT_EQ (closed, 1);
        EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");
        EXPECT_FALSE (sheet.ready);
    }
}

TEST (Sheet, TempoLimitsFollowTheMeterAndTapTakesTheMedian)
{
    double now = 10000.0;
    AudioSheet sheet ({ juce::File ("/nonexistent/a.wav") }, nullptr, [&] { return now; });
    juce::StringArray messages;
    sheet.onMessage = [&] (const juce::String& m) { messages.add (m); };
    runUntilIdle (sheet);
    ASSERT_EQ (messages.size(), 1);
    EXPECT_EQ (sheet.statusLabel.getText(), "STOPPED");

    struct Limit
    {
        const char* meter;
        double limit;
    };
    for (const auto& l : { Limit { "4/4", 300.0 }, Limit { "6/8", 300.0 }, Limit { "5/8", 480.0 },
                           Limit { "7/8", 480.0 }, Limit { "12/8", 300.0 } })
        EXPECT_EQ (AudioSheet::tempoLimit (l.meter), l.limit) << l.meter;

    struct Case
    {
        double typed;
        double expected;   // the tempo afterwards; refused values leave it
    };
    for (const auto& c : { Case { 100.0, 100.0 }, Case { 29.9, 100.0 }, Case { 30.0, 30.0 }, Case { 300.0, 300.0 },
                           Case { 310.0, 300.0 } })
    {
        sheet.setTempo (c.typed);
        EXPECT_EQ (sheet.tempo, c.expected) << c.typed;
    }

    // A pulse tempo doubles into eighth-note meters and halves back; dotted quarters keep the number.
    sheet.setTempo (100.0);
    const std::pair<const char*, double> switches[] = { { "7/8", 200.0 }, { "4/4", 100.0 }, { "6/8", 100.0 },
                                                        { "5/8", 200.0 }, { "7/8", 200.0 } };
    for (const auto& [meter, expected] : switches)
    {
        sheet.chooseMeter (meter);
        EXPECT_EQ (sheet.meterName, meter);
        EXPECT_EQ (sheet.tempo, expected) << meter;
    }
    sheet.chooseMeter ("4/4");

    // Taps 500 ms apart with one late one: the median interval, 500 ms, gives 120.
    for (double gap : { 0.0, 500.0, 500.0, 700.0 })
    {
        now += gap;
        sheet.tap();
    }
    EXPECT_EQ (sheet.tempo, 120.0);
    EXPECT_EQ (sheet.tapButton.getButtonText(), "TAP");

    // Three taps then a pause of 3 s: the count starts again.
    for (int i = 0; i < 3; ++i)
    {
        now += 400.0;
        sheet.tap();
    }
    EXPECT_EQ (sheet.tapButton.getButtonText(), "TAP 3");
    now += 3000.0;
    sheet.timerCallback();
    EXPECT_EQ (sheet.tapButton.getButtonText(), "TAP");
    now += 10.0;
    sheet.tap();
    EXPECT_EQ (sheet.tapButton.getButtonText(), "TAP 1");
}

TEST (Sheet, BarOneButtonsStopAtTheEnds)
{
    AudioSheet sheet ({ juce::File ("/nonexistent/a.wav") }, nullptr);
    runUntilIdle (sheet);
    sheet.ready = true;
    sheet.result.beatTimes = { 0.5, 1.0, 1.5, 2.0 };

    struct Case
    {
        int barOne, move;
        double expected;
    };
    for (const auto& c : { Case { 0, -1, 0.5 }, Case { 1, -1, 0.5 }, Case { 2, 1, 2.0 }, Case { 3, 1, 2.0 },
                           Case { 3, -1, 1.5 } })
    {
        sheet.result.barOneIndex = c.barOne;
        sheet.moveBarOne (c.move);
        EXPECT_EQ (sheet.barOneSec, c.expected) << c.barOne << " " << c.move;
    }
}

TEST (Sheet, PreviewPausesResumesChecksAndRewinds)
{
    SongPlayer player;
    player.prepare (44100.0, 512);
    AudioSheet sheet ({ grooveFile ("groove.wav") }, &player);
    runUntilIdle (sheet);
    ASSERT_TRUE (sheet.ready);

    sheet.playRow (0);
    EXPECT_EQ (sheet.rows[0]->play.getButtonText(), "PAUSE");
    render (player, 2.0);
    sheet.playRow (0);   // pause
    EXPECT_FALSE (player.playing.load());
    const double paused = player.position.load();
    EXPECT_NEAR (paused, 2.0, 0.1);
    EXPECT_EQ (sheet.clockText (0), "0:02 / 0:17");
    sheet.playRow (0);   // resume where it stopped
    render (player, 0.5);
    EXPECT_NEAR (player.position.load(), paused + 0.5, 0.1);

    // CHECK plays from a second before bar one, with clicks from bar one, accented on bar lines, for 20 s.
    sheet.check();
    EXPECT_TRUE (sheet.checking);
    EXPECT_EQ (sheet.checkButton.getButtonText(), "STOP");
    ASSERT_FALSE (player.clicks.empty());
    EXPECT_NEAR (player.clicks.front().seconds, sheet.result.barOneSec, 1e-9);
    EXPECT_TRUE (player.clicks.front().accent);
    for (size_t i = 0; i < player.clicks.size(); ++i)
        EXPECT_EQ (player.clicks[i].accent, i % 4 == 0) << i;
    EXPECT_NEAR (player.position.load(), std::max (0.0, sheet.result.barOneSec - 1.0), 0.05);
    EXPECT_NEAR (player.stopAt, std::max (0.0, sheet.result.barOneSec - 1.0) + 20.0, 1e-9);

    // The file is 17 s, so it ends before the 20 s stop: the end of CHECK leaves the position alone.
    render (player, 19.0);
    sheet.timerCallback();
    EXPECT_FALSE (sheet.checking);
    EXPECT_EQ (sheet.checkButton.getButtonText(), "CHECK");

    // A file played to its end starts again from 0.
    sheet.playRow (0);
    render (player, 19.0);
    sheet.timerCallback();
    EXPECT_FALSE (player.playing.load());
    EXPECT_NEAR (player.position.load(), 0.0, 0.05);
}

TEST (Sheet, TheCardIsAtMostNineHundredWideAndFourRowsScroll)
{
    juce::Array<juce::File> four;
    for (const auto* name : { "mix.wav", "drums.wav", "bass.wav", "vox.wav" })
        four.add (juce::File ("/nonexistent").getChildFile (name));
    AudioSheet sheet (four, nullptr);
    runUntilIdle (sheet);
    EXPECT_EQ (sheet.filesLabel.getText(), "THE FILES");
    const Kind kinds[] = { Kind::Full, Kind::Drums, Kind::Bass, Kind::Melody };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (sheet.rows[i]->kind, kinds[i]) << i;

    for (const int width : { 1000, 1320 })
    {
        sheet.setSize (width, 1000);
        EXPECT_EQ (sheet.card.getWidth(), 900) << width;
        EXPECT_EQ (sheet.card.getX(), (width - 900) / 2);
        // Three rows shown and one line of results: 470 + 3 × 80 + 22. The pieces above and below the
        // rows, with the card's padding, take 462 of it, so the rows get 248.
        EXPECT_EQ (sheet.card.getHeight(), 732);
        EXPECT_EQ (sheet.viewport.getHeight(), 732 - 462 - 22);
        EXPECT_EQ (sheet.rowHolder.getHeight(), 320);
        EXPECT_EQ (sheet.rowHolder.getWidth(), 900 - 48 - sheet.viewport.getScrollBarThickness());
        EXPECT_TRUE (sheet.viewport.canScrollVertically());

        juce::Image image (juce::Image::ARGB, width, 1000, true);
        juce::Graphics g (image);
        sheet.paintEntireComponent (g, true);
        // The card's panel colour in its middle, the dimmed window outside it.
        EXPECT_EQ (image.getPixelAt (sheet.card.getX() + 10, sheet.card.getCentreY()).getAlpha(), 0xFF);
        EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0x9E);
    }

    // A short window gives up the rows' height first.
    sheet.setSize (1000, 600);
    EXPECT_EQ (sheet.card.getHeight(), 560);
    EXPECT_EQ (sheet.viewport.getHeight(), 560 - 462 - 22);
}

TEST (Sheet, PlayAndCheckWithoutSoundSaySoOnTheSheetItself)
{
    const juce::String noDevice ("NO AUDIO OUTPUT IS OPEN - CHOOSE ONE IN OPTIONS, AUDIO/MIDI SETTINGS");
    SongPlayer player;
    player.prepare (44100.0, 512);

    struct Case
    {
        const char* what;
        SongPlayer* preview;
        juce::String why;      // what the owner says of its sound
        juce::String said;     // on the sheet and in the owner's status line
    };
    const Case cases[] = {
        { "a host without outputs", nullptr, {}, "No audio out here: the host gives QUORBEL no audio output. %s works in the app." },
        { "an app without an output device", &player, noDevice, noDevice },
    };
    for (const auto& c : cases)
    {
        AudioSheet sheet ({ grooveFile ("groove.wav") }, c.preview);
        sheet.setSize (1320, 1000);
        runUntilIdle (sheet);
        ASSERT_TRUE (sheet.ready) << c.what;
        juce::StringArray messages;
        sheet.onMessage = [&messages] (const juce::String& m) { messages.add (m); };
        sheet.whyNoSound = [&c] { return c.why; };

        for (const auto* button : { "PLAY", "CHECK" })
        {
            if (juce::String (button) == "PLAY")
                sheet.playRow (0);
            else
                sheet.check();
            const auto expected = c.said.replace ("%s", button);
            EXPECT_EQ (sheet.soundLabel.getText(), expected) << c.what << " " << button;
            EXPECT_EQ (messages[messages.size() - 1], expected) << c.what << " " << button;
            EXPECT_TRUE (sheet.soundLabel.isVisible() && sheet.card.contains (sheet.soundLabel.getBounds())) << c.what;
            EXPECT_FALSE (player.playing.load()) << c.what;
        }
    }

    // Once there is sound, PLAY plays and the sheet's words go.
    AudioSheet sheet ({ grooveFile ("groove.wav") }, &player);
    runUntilIdle (sheet);
    juce::String why = noDevice;
    sheet.whyNoSound = [&why] { return why; };
    sheet.playRow (0);
    EXPECT_EQ (sheet.soundLabel.getText(), noDevice);
    why.clear();
    sheet.playRow (0);
    EXPECT_TRUE (player.playing.load());
    EXPECT_EQ (sheet.soundLabel.getText(), "");
}
