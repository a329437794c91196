#pragma once

// The SONGS sheet: an overlay over the whole editor listing the songs library. A click on a row opens
// its song; the bin asks in the row before a delete; + NEW, SAVE, CLEAR, SHARE and CLOSE (or Escape)
// report through callbacks. The sheet only shows rows: its owner does the work and hands it fresh rows.
// Row clicks reach the callbacks through asynchronous calls, because rebuilding the rows deletes the
// row view that was clicked.

#include "SongStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class SongsSheet : public juce::Component
{
public:
    class RowView;

    SongsSheet();
    ~SongsSheet() override;

    std::function<void (const juce::String& id)> onOpen;
    std::function<void (const SongStore::Row& row)> onDelete;   // the row whose delete was confirmed
    std::function<void()> onNew, onSave, onClear, onShare, onClose;

    // The rows to show, the id of the song the editor shows, and whether that song has notes (SAVE,
    // CLEAR and SHARE act on it).
    void setRows (const juce::Array<SongStore::Row>& newRows, const juce::String& shownId, bool songHasNotes);

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

    // What the sheet shows, for its owner and its tests.
    juce::String title() const { return titleLabel.getText(); }
    bool emptyNoteShown() const { return emptyNote.isVisible(); }
    int rowCount() const { return rowViews.size(); }
    RowView* rowView (int index) const { return rowViews[index]; }

    juce::TextButton newButton { "+ NEW" }, saveButton { "SAVE" }, clearButton { "CLEAR" },
                     shareButton { "SHARE" }, closeButton { "CLOSE" };

private:
    friend class RowView;

    void build();
    void askToDelete (const SongStore::Row& row);
    void keep();
    void confirmDelete (const SongStore::Row& row);
    bool isConfirming (const SongStore::Row& row) const;

    juce::OwnedArray<RowView> rowViews;
    juce::Array<SongStore::Row> rows;
    juce::String currentId;
    SongStore::Row confirmRow;   // the row asking for confirmation; an empty id for none
    juce::Rectangle<int> card;
    juce::Label titleLabel, emptyNote;
    juce::Component list;
    juce::Viewport viewport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongsSheet)
};

// One row: the title and info, or in its confirm state "DELETE <TITLE>?" with DELETE and KEEP.
class SongsSheet::RowView : public juce::Component
{
public:
    RowView (SongsSheet& owner, const SongStore::Row& shown, bool isCurrent, bool isConfirming);
    ~RowView() override;

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    SongsSheet& sheet;
    const SongStore::Row row;
    const bool current, confirming;
    juce::Label titleLabel, infoLabel, confirmLabel;
    std::unique_ptr<juce::Button> trashButton;
    juce::TextButton deleteButton { "DELETE" }, keepButton { "KEEP" };

    JUCE_DECLARE_NON_COPYABLE (RowView)
};
