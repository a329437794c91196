/*
 * Shows JUCE's file dialogs without blocking. The three requests differ in their flags and all go
 * through launch, which holds the chooser until its callback runs; holding it is also what marks a
 * dialog as up. The callback then frees the chooser and hands the files to the caller.
 */
#include "FileChoosing.h"

namespace
{

class SystemFileChoosing final : public FileChoosing
{
public:
    void openOne (const juce::String& title, const juce::String& patterns, const juce::File& start,
                  Chosen done) override
    {
        launch (title, patterns, start, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                std::move (done));
    }

    void openSeveral (const juce::String& title, const juce::String& patterns, const juce::File& start,
                      Chosen done) override
    {
        launch (title, patterns, start,
                juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                    | juce::FileBrowserComponent::canSelectMultipleItems,
                std::move (done));
    }

    void save (const juce::String& title, const juce::String& patterns, const juce::File& suggested,
               Chosen done) override
    {
        launch (title, patterns, suggested,
                juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                    | juce::FileBrowserComponent::warnAboutOverwriting,
                std::move (done));
    }

    bool busy() const override { return chooser != nullptr; }

private:
    void launch (const juce::String& title, const juce::String& patterns, const juce::File& start, int flags,
                 Chosen done)
    {
        // A request made while a dialog is up is dropped and its done is not called, so a caller
        // that needs an answer has to check busy first.
        if (chooser != nullptr)
            return;

        chooser = std::make_unique<juce::FileChooser> (title, start, patterns);
        // launchAsync returns at once, so done moves into the callback to be there when the user
        // answers.
        chooser->launchAsync (flags, [this, done = std::move (done)] (const juce::FileChooser& finished)
        {
            // The files are copied out first because reset destroys the chooser that finished
            // refers to. Reset comes before done, so done finds busy false and may open the next
            // dialog.
            const auto files = finished.getResults();
            chooser.reset();
            done (files);
        });
    }

    // Goes with this object; JUCE then drops the pending callback, which would otherwise use a
    // dead this.
    std::unique_ptr<juce::FileChooser> chooser;
};

} // namespace

std::unique_ptr<FileChoosing> systemFileChoosing()
{
    return std::make_unique<SystemFileChoosing>();
}

juce::File startFolder (juce::File::SpecialLocationType kind)
{
    const auto folder = juce::File::getSpecialLocation (kind);
    return folder.isDirectory() ? folder : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}
