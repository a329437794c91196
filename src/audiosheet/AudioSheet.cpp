/*
 * Carries recordings from files to an assembled result without blocking the message thread. A
 * worker decodes whatever has no samples yet and hears all the inputs together, while a 33 ms
 * timer polls it, shows its progress and takes its results back. Assembly then runs on the message
 * thread from the kept hearing and the current settings, and starts another hearing when the
 * result reports no notes heard. Inputs belong to either the sheet or the running worker, so one
 * job exists at a time. Status and progress are shared under the job's lock; the other results are
 * collected once the worker has finished.
 */
#include "AudioSheet.h"

#include "ChartListen.h"

namespace
{
// The longest wait for a worker to end; JUCE kills a thread by force when this runs out, so the
// work has to keep asking shouldStop.
constexpr int kStopWaitMs = 10000;
const juce::String kEllipsis = juce::String::fromUTF8 ("…");
} // namespace

AudioSheet::Job::Job (juce::Array<juce::File> f, std::vector<quorbel::listen::Input> in,
                      std::vector<quorbel::listen::Kind> k)
    : juce::Thread ("QUORBEL listening"), files (std::move (f)), inputs (std::move (in)), kinds (std::move (k))
{
}

// The thread must end before the members that run() uses are destroyed.
AudioSheet::Job::~Job()
{
    stopThread (kStopWaitMs);
}

void AudioSheet::Job::run()
{
    // On a first hearing the inputs arrive empty and become one blank entry per file, so one index
    // serves files, inputs, kinds, durations and peaks.
    const auto n = (size_t) files.size();
    inputs.resize (n);
    durations.assign (n, 0.0);
    peaks.assign (n, {});
    const auto shouldStop = [this] { return threadShouldExit(); };

    for (size_t i = 0; i < n && error.isEmpty(); ++i)
    {
        if (threadShouldExit())
        {
            error = "cancelled";
            break;
        }
        // Samples kept from an earlier hearing are not decoded again; such a file leaves its
        // duration at 0 and its peaks empty, which timerCallback takes as "keep what the row has".
        if (inputs[i].samples.empty())
        {
            {
                const juce::ScopedLock sl (lock);
                // The second of three files shows "READING 2/3…", a single file just "READING…".
                status = "READING" + (n > 1 ? " " + juce::String (i + 1) + "/" + juce::String (n) : juce::String())
                       + kEllipsis;
                progress = 0.0f;
            }
            auto decoded = decodeAudio (files[(int) i], shouldStop);
            if (decoded.error.isNotEmpty())
            {
                error = decoded.error;
                break;
            }
            if (notice.isEmpty())
                notice = decoded.notice;
            inputs[i].samples = std::move (decoded.samples);
            inputs[i].name = files[(int) i].getFileName().toStdString();
            durations[i] = decoded.seconds;
            peaks[i] = std::move (decoded.peaks);
        }
        // Set for kept samples too, since the row's kind may have changed since they were decoded.
        inputs[i].kind = kinds[i];
    }

    if (error.isEmpty())
    {
        {
            const juce::ScopedLock sl (lock);
            status = "HEARING THE NOTES" + kEllipsis + " 0%";
            progress = 0.0f;
        }
        quorbel::listen::HearOptions options;
        options.maxSeconds = kLongestAudioSeconds;
        std::string reason;
        heard = quorbel::listen::hear (
            inputs, options,
            [this] (float p)
            {
                // Called during the hearing with a fraction of 1, so 0.426 shows as 43%.
                const juce::ScopedLock sl (lock);
                status = "HEARING THE NOTES" + kEllipsis + " " + juce::String (juce::roundToInt (100.0f * p)) + "%";
                progress = p;
            },
            shouldStop, &reason);
        // A stop also yields no result, so it is tested first and is not reported as a failed
        // hearing.
        if (heard == nullptr)
            error = threadShouldExit() ? juce::String ("cancelled")
                  : reason.empty()     ? juce::String ("Could not hear that recording.")
                                       : juce::String::fromUTF8 (reason.c_str());
    }
    // Must stay last: once this is set, the message thread reads and moves the fields written
    // above without the lock.
    done.exchange (true);
}

AudioSheet::AudioSheet (const juce::Array<juce::File>& files, SongPlayer* player, Clock clock)
    : preview (player), now (clock ? std::move (clock) : Clock ([] { return juce::Time::getMillisecondCounterHiRes(); }))
{
    setWantsKeyboardFocus (true);
    for (const auto& file : files)
    {
        auto* row = rows.add (new FileRow());
        row->file = file;
        // A lone file keeps the row's default, Full; among several, a name that gives no clue
        // counts as Full as well.
        if (files.size() > 1)
        {
            const auto guess = quorbel::listen::guessKind (file.getFileName().toStdString());
            row->kind = guess == quorbel::listen::Kind::Auto ? quorbel::listen::Kind::Full : guess;
        }
    }
    wave = std::make_unique<WaveView> (*this);
    buildControls();
    statusLabel.setText ("READING" + kEllipsis, juce::dontSendNotification);
    progress = 0.0f;
    refresh();
    startHearing();
    startTimer (33);
}

AudioSheet::~AudioSheet()
{
    stopTimer();
    stopPreview();
    syncPlayButtons();
    if (preview != nullptr)
        preview->install (nullptr);
    // Signalled and waited for here, while the rest of the sheet still exists.
    if (job != nullptr)
    {
        job->signalThreadShouldExit();
        job->stopThread (kStopWaitMs);
    }
    viewport.setViewedComponent (nullptr, false);
}

void AudioSheet::message (const juce::String& text)
{
    if (onMessage)
        onMessage (text);
}

juce::Array<juce::File> AudioSheet::rowFiles() const
{
    juce::Array<juce::File> files;
    for (auto* row : rows)
        files.add (row->file);
    return files;
}

std::vector<quorbel::listen::Kind> AudioSheet::rowKinds() const
{
    std::vector<quorbel::listen::Kind> kinds;
    for (auto* row : rows)
        kinds.push_back (row->kind);
    return kinds;
}

// Does nothing while a job runs. The inputs move into the job and come back in timerCallback, so
// the sheet's own list is empty meanwhile.
void AudioSheet::startHearing()
{
    if (job != nullptr)
        return;
    job = std::make_unique<Job> (rowFiles(), std::move (inputs), rowKinds());
    inputs.clear();
    job->startThread();
    refresh();
}

void AudioSheet::timerCallback()
{
    if (job != nullptr)
    {
        juce::String status;
        float p = 0.0f;
        {
            const juce::ScopedLock sl (job->lock);
            status = job->status;
            p = job->progress;
        }
        if (status.isNotEmpty() && (status != statusLabel.getText() || p != progress))
        {
            statusLabel.setText (status, juce::dontSendNotification);
            progress = p;
            repaint (progressBounds);
        }

        if (job->done.load())
        {
            job->stopThread (kStopWaitMs);
            // Empties the job member before assemble() is called, because that may call
            // startHearing(), which returns at once while a job is set.
            auto finished = std::move (job);
            // Taken back after a failure or a stop as well, so files already decoded need no
            // second reading.
            inputs = std::move (finished->inputs);
            for (int i = 0; i < rows.size(); ++i)
            {
                if ((size_t) i < finished->durations.size() && finished->durations[(size_t) i] > 0.0)
                    rows[i]->durationSec = finished->durations[(size_t) i];
                if ((size_t) i < finished->peaks.size() && ! finished->peaks[(size_t) i].empty())
                    rows[i]->peaks = std::move (finished->peaks[(size_t) i]);
            }
            if (finished->error.isNotEmpty())
            {
                heard.reset();
                ready = false;
                if (finished->error != "cancelled")
                {
                    statusLabel.setText ("STOPPED", juce::dontSendNotification);
                    progress = -1.0f;
                    repaint (progressBounds);
                    message (finished->error);
                }
                refresh();
            }
            else
            {
                heard = finished->heard;
                heardKinds = finished->kinds;
                assemble();
                if (finished->notice.isNotEmpty())
                    message (finished->notice);
            }
        }
    }

    // Three seconds without a tap end the series: after a last tap at 10000 ms, the first tick at
    // or past 13000 ms clears it.
    if (! taps.isEmpty() && now() - taps.getLast() >= 3000.0)
    {
        taps.clear();
        tapButton.setButtonText ("TAP");
    }

    if (preview != nullptr)
    {
        // Exchanging the flag handles each ending once. A finished row preview rewinds to the
        // start, a finished CHECK does not.
        if (preview->finished.exchange (false))
        {
            if (! checking)
                preview->seekRecording (0.0);
            checking = false;
            syncPlayButtons();
        }
        else if (preview->playing.load())
        {
            if (previewRow >= 0 && ! checking && previewRow < rows.size())
                rows[previewRow]->info.setText (clockText (previewRow), juce::dontSendNotification);
            wave->repaint();
        }
    }
}

void AudioSheet::assemble()
{
    if (heard == nullptr)
        return;
    quorbel::listen::ListenOptions options;
    options.meter = meterName.toStdString();
    options.bpm = tempo;
    options.tempoFromName = true;
    options.barOneSec = barOneSec;
    // The rows' present kinds, which may differ from the heardKinds the job was given.
    for (auto* row : rows)
        options.kinds.push_back (row->kind);
    result = quorbel::listen::assemble (*heard, options);

    // The kept inputs go through a new job with the present kinds, and timerCallback calls this
    // method again when it succeeds.
    if (result.noNotesHeard)
    {
        ready = false;
        startHearing();
        return;
    }
    ready = result.ok;
    if (! result.ok && ! result.error.empty())
        message (juce::String::fromUTF8 (result.error.c_str()));
    statusLabel.setText (! result.ok               ? juce::String ("STOPPED")
                         : result.tracks.empty()   ? juce::String ("READY")
                                                   : juce::String::fromUTF8 ("READY · ")
                                                         + OstrelChart::counted (result.bars, "BAR", "BARS"),
                         juce::dontSendNotification);
    progress = -1.0f;
    repaint (progressBounds);
    refresh();
}

void AudioSheet::stopPreview()
{
    if (preview != nullptr && preview->playing.load())
    {
        preview->playing.exchange (false);
        preview->reset.exchange (true);
    }
    checking = false;
}

// Only signals the worker, without waiting; the destructor does that. The callback comes last, so
// no member is used after the owner has acted on it.
void AudioSheet::close()
{
    if (job != nullptr)
        job->signalThreadShouldExit();
    stopPreview();
    syncPlayButtons();
    if (onClose)
        onClose();
}

bool AudioSheet::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! key.getModifiers().isAnyModifierKeyDown())
        close();
    // Every key counts as handled, so none passes on to the components behind the sheet.
    return true;
}
