#pragma once

// The window's file dialogs behind one small interface, so tests answer them in code: open one file,
// open several, save with an overwrite warning. The system one runs JUCE's asynchronous chooser (modal
// loops are off) and starts in a folder that exists.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class FileChoosing
{
public:
    virtual ~FileChoosing() = default;

    // The files chosen; empty when the dialog was cancelled.
    using Chosen = std::function<void (const juce::Array<juce::File>&)>;

    virtual void openOne (const juce::String& title, const juce::String& patterns, const juce::File& start,
                          Chosen done) = 0;
    virtual void openSeveral (const juce::String& title, const juce::String& patterns, const juce::File& start,
                              Chosen done) = 0;
    // The suggested file names the folder to start in and the name to offer.
    virtual void save (const juce::String& title, const juce::String& patterns, const juce::File& suggested,
                       Chosen done) = 0;

    // A dialog is up; the window holds at most one at a time.
    virtual bool busy() const = 0;
};

// JUCE's own dialogs.
std::unique_ptr<FileChoosing> systemFileChoosing();

// The XDG folder of that kind when it exists, else the home folder.
juce::File startFolder (juce::File::SpecialLocationType kind);
