/*
 * Shows a card of stored songs over a dimmed background and passes the user's choices out through
 * callbacks. setRows takes the list, and build makes a fresh RowView for each row, which resized
 * then places, so the two are called in that order. A click in a row goes back to the sheet and is
 * handled in a later message, because the handling may destroy the row it came from. Deleting
 * takes two steps: confirmRow holds the one row being asked about, and onDelete is called after
 * the user confirms. The sheet does not take the row out of its list itself; that comes with the
 * next setRows.
 */
#include "SongsSheet.h"

#include "Skin.h"

namespace
{

// The pitch is the row height plus a gap of 7, so the two have to be changed together.
constexpr int kRowPitch = 77;
constexpr int kRowHeight = 70;

// A bin drawn in place of a caption.
class TrashButton : public juce::Button
{
public:
    TrashButton() : juce::Button ("DELETE") {}

    void paintButton (juce::Graphics& g, bool over, bool) override
    {
        // A line one pixel wide down the left edge divides the bin from the row's text.
        g.setColour (skin::stroke);
        g.fillRect (0, 0, 1, getHeight());

        // Centres the bin's 18 by 20 drawing box; in a button of 54 by 70 its corner lies at (18,
        // 25). All points below are relative to it.
        const juce::Point<float> o ((float) ((getWidth() - 18) / 2), (float) ((getHeight() - 20) / 2));
        auto at = [o] (float x, float y) { return o + juce::Point<float> (x, y); };
        const juce::PathStrokeType stroke (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

        juce::Path lid, handle, body, ribs;
        lid.startNewSubPath (at (0, 4));
        lid.lineTo (at (18, 4));
        handle.startNewSubPath (at (6, 4));
        handle.lineTo (at (6, 0));
        handle.lineTo (at (12, 0));
        handle.lineTo (at (12, 4));
        body.startNewSubPath (at (2, 4));
        body.lineTo (at (3.5f, 20));
        body.lineTo (at (14.5f, 20));
        body.lineTo (at (16, 4));
        ribs.startNewSubPath (at (6.5f, 8));
        ribs.lineTo (at (6.5f, 17));
        ribs.startNewSubPath (at (11.5f, 8));
        ribs.lineTo (at (11.5f, 17));

        g.setColour (over ? skin::red : skin::text3);
        for (const auto* path : { &lid, &handle, &body, &ribs })
            g.strokePath (*path, stroke);
    }
};

void styleButton (juce::TextButton& button, juce::Colour caption)
{
    button.setColour (juce::TextButton::buttonColourId, skin::raised);
    button.setColour (juce::TextButton::textColourOffId, caption);
    button.setColour (juce::TextButton::textColourOnId, caption);
}

void styleSheetLabel (juce::Label& label, const juce::Font& font, juce::Colour colour)
{
    label.setFont (font);
    label.setColour (juce::Label::textColourId, colour);
    // Lets clicks fall through to the component behind, so that a click on a row's title or info
    // reaches RowView::mouseUp.
    label.setInterceptsMouseClicks (false, false);
}

bool sameRow (const SongStore::Row& a, const SongStore::Row& b)
{
    // The id alone does not settle it: rows with the same id in different folders count as
    // different songs.
    return a.id == b.id && a.folder == b.folder;
}

} // namespace

//==============================================================================
SongsSheet::SongsSheet()
{
    // Without keyboard focus the sheet would not get the Escape key that keyPressed handles.
    setWantsKeyboardFocus (true);

    styleSheetLabel (titleLabel, skin::label (24.0f), skin::gold);
    titleLabel.setText ("SONGS", juce::dontSendNotification);
    styleSheetLabel (emptyNote, skin::body (15.0f), skin::text2);
    emptyNote.setText ("No songs yet. Open a MIDI file or a recording, or play something in, and it lands here by itself.",
                       juce::dontSendNotification);
    emptyNote.setJustificationType (juce::Justification::topLeft);

    styleButton (newButton, skin::gold);
    styleButton (saveButton, skin::mint);
    styleButton (clearButton, skin::text2);
    styleButton (shareButton, skin::blue);
    styleButton (closeButton, skin::text3);

    // The callback is captured by reference to the member, so one assigned after construction is
    // still found. A copy taken here would stay empty.
    auto report = [] (std::function<void()>& callback) { return [&callback] { if (callback) callback(); }; };
    newButton.onClick = report (onNew);
    saveButton.onClick = report (onSave);
    clearButton.onClick = report (onClear);
    shareButton.onClick = report (onShare);
    closeButton.onClick = report (onClose);

    // The false keeps ownership of the list with the sheet; the viewport must not delete it.
    viewport.setViewedComponent (&list, false);
    viewport.setScrollBarsShown (true, false);

    for (auto* child : std::initializer_list<juce::Component*> { &titleLabel, &emptyNote, &newButton, &saveButton,
                                                                 &clearButton, &shareButton, &closeButton, &viewport })
        addAndMakeVisible (child);
}

SongsSheet::~SongsSheet()
{
    // The row views refer to the sheet and sit inside list, so they are removed while both still
    // exist.
    rowViews.clear();
}

void SongsSheet::setRows (const juce::Array<SongStore::Row>& newRows, const juce::String& shownId, bool songHasNotes)
{
    // The caller may hand the sheet its own rows again, and then there is nothing to copy.
    if (&newRows != &rows)
        rows = newRows;
    currentId = shownId;

    titleLabel.setText (rows.isEmpty() ? juce::String ("SONGS") : "SONGS " + juce::String::fromUTF8 ("\xc2\xb7") + " " + juce::String (rows.size()),
                        juce::dontSendNotification);
    for (auto* button : { &saveButton, &clearButton, &shareButton })
        button->setEnabled (songHasNotes);

    // An open question survives a refresh as long as its row is still listed; if the row is gone,
    // the question goes too.
    if (! std::any_of (rows.begin(), rows.end(), [this] (const SongStore::Row& r) { return sameRow (r, confirmRow); }))
        confirmRow = {};

    build();
    resized();
}

bool SongsSheet::isConfirming (const SongStore::Row& row) const
{
    // An empty id stands for no open question, so it is ruled out before the rows are compared.
    return confirmRow.id.isNotEmpty() && sameRow (row, confirmRow);
}

void SongsSheet::build()
{
    // A view gets its current and confirming flags when it is made, so a change in either means
    // building all views anew. They have no bounds until resized runs.
    rowViews.clear();
    for (const auto& row : rows)
        list.addAndMakeVisible (rowViews.add (new RowView (*this, row, row.id == currentId, isConfirming (row))));
    emptyNote.setVisible (rows.isEmpty());
}

void SongsSheet::askToDelete (const SongStore::Row& row)
{
    // build deletes the row view whose bin button is still inside its click handler, so the work
    // waits for a later message. The row is copied for the same reason, and the safe pointer
    // covers a sheet deleted in the meantime.
    juce::Component::SafePointer<SongsSheet> self (this);
    juce::MessageManager::callAsync ([self, row]
    {
        if (self == nullptr)
            return;
        // There is one confirmRow, so asking about a second row closes the question on the first.
        self->confirmRow = row;
        self->build();
        self->resized();
    });
}

void SongsSheet::keep()
{
    // Deferred like askToDelete, since the KEEP button's own view is destroyed by the rebuild.
    juce::Component::SafePointer<SongsSheet> self (this);
    juce::MessageManager::callAsync ([self]
    {
        if (self == nullptr)
            return;
        self->confirmRow = {};
        self->build();
        self->resized();
    });
}

void SongsSheet::confirmDelete (const SongStore::Row& row)
{
    juce::Component::SafePointer<SongsSheet> self (this);
    juce::MessageManager::callAsync ([self, row]
    {
        if (self == nullptr)
            return;
        // Cleared before the callback, so that a setRows call made from it builds rows without an
        // open question.
        self->confirmRow = {};
        if (self->onDelete)
            self->onDelete (row);
    });
}

void SongsSheet::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x9E));
    g.setColour (skin::panel);
    g.fillRoundedRectangle (card.toFloat(), 10.0f);
    g.setColour (skin::stroke);
    // Moving in by half a pixel puts the one-pixel outline on whole pixels, where it stays sharp.
    g.drawRoundedRectangle (card.toFloat().reduced (0.5f), 10.0f, 1.0f);
}

void SongsSheet::resized()
{
    const int W = getWidth(), H = getHeight();
    // The card stops growing at 620 by 680 and is centred. A sheet of 800 by 900 gives that size
    // at (90, 110).
    const int cardW = juce::jmin (W, 680) - 60, cardH = juce::jmin (H, 720) - 40;
    const int x0 = (W - cardW) / 2, y0 = (H - cardH) / 2;
    card = { x0, y0, cardW, cardH };

    // The content width and height are the card's less margins of 22 at the sides and 18 above and
    // below, held at 0 for a tiny sheet.
    const int e = juce::jmax (0, juce::jmin (W, 680) - 104);
    const int h = juce::jmax (0, juce::jmin (H, 720) - 76);
    const int left = x0 + 22, top = y0 + 18;
    // Inset by 3 on every side; a side shorter than 7 gives 0.
    auto inset = [] (int x, int y, int w, int hh)
    {
        return juce::Rectangle<int> (x + 3, y + 3, w >= 7 ? w - 6 : 0, hh >= 7 ? hh - 6 : 0);
    };

    const int t = juce::jmin (h, 44);
    const int n = juce::jmin (e, 110);
    newButton.setBounds (inset (left + e - n, top, n, t));
    titleLabel.setBounds (left, top, e - n, t);

    // Height is dealt out from what remains, so no part goes negative in a short sheet. With h =
    // 644, the title row takes 44, the gap 8, the buttons 46 and the lower gap 12, leaving 534 for
    // the list.
    int remaining = h - t;
    const int gap = juce::jmin (remaining, 8);
    remaining -= gap;
    const int b = juce::jmin (remaining, 46);
    remaining -= b;
    const int listGap = juce::jmin (remaining, 12);
    const int listTop = top + t + gap;
    const int listHeight = remaining - listGap;

    const int q = e / 4;
    const int buttonsTop = top + h - b;
    juce::TextButton* buttons[] = { &saveButton, &clearButton, &shareButton, &closeButton };
    for (int i = 0; i < 4; ++i)
        buttons[i]->setBounds (inset (left + i * q, buttonsTop, q, b));

    const int noteHeight = juce::jmin (listHeight, 60);
    emptyNote.setBounds (left, listTop, e, noteHeight);
    viewport.setBounds (left, listTop + noteHeight, e, listHeight - noteHeight);

    const int rowsHeight = kRowPitch * rows.size();
    // The scroll bar's width is taken off only when the rows overflow, so it does not cover the
    // bins. In a viewport 474 high, six rows (462) fit and seven (539) do not.
    const int listWidth = rowsHeight > viewport.getHeight() ? e - viewport.getScrollBarThickness() : e;
    list.setSize (juce::jmax (0, listWidth), rowsHeight);
    for (int i = 0; i < rowViews.size(); ++i)
        rowViews[i]->setBounds (0, kRowPitch * i, list.getWidth(), kRowHeight);
}

bool SongsSheet::keyPressed (const juce::KeyPress& key)
{
    // Only a plain Escape is used up; false lets other keys travel on to the parent.
    if (key.getKeyCode() != juce::KeyPress::escapeKey || key.getModifiers().isAnyModifierKeyDown())
        return false;
    if (onClose)
        onClose();
    return true;
}

//==============================================================================
SongsSheet::RowView::RowView (SongsSheet& owner, const SongStore::Row& shown, bool isCurrent, bool isConfirming)
    : sheet (owner), row (shown), current (isCurrent), confirming (isConfirming), trashButton (std::make_unique<TrashButton>())
{
    styleSheetLabel (titleLabel, skin::label (19.0f), skin::text);
    titleLabel.setText (row.title.toUpperCase(), juce::dontSendNotification);
    titleLabel.setMinimumHorizontalScale (0.75f);
    styleSheetLabel (infoLabel, skin::label (14.5f), skin::text2);
    infoLabel.setText (row.info, juce::dontSendNotification);
    styleSheetLabel (confirmLabel, skin::label (17.0f), skin::red);
    confirmLabel.setText ("DELETE " + row.title.toUpperCase() + "?", juce::dontSendNotification);
    styleButton (deleteButton, skin::red);
    styleButton (keepButton, skin::text2);

    trashButton->onClick = [this] { sheet.askToDelete (row); };
    keepButton.onClick = [this] { sheet.keep(); };
    deleteButton.onClick = [this] { sheet.confirmDelete (row); };

    // Both sets of children are added to each view and just one is shown; the choice holds for the
    // view's lifetime, as the sheet replaces the view to switch.
    for (auto* child : std::initializer_list<juce::Component*> { &titleLabel, &infoLabel, trashButton.get() })
    {
        addChildComponent (child);
        child->setVisible (! confirming);
    }
    for (auto* child : std::initializer_list<juce::Component*> { &confirmLabel, &deleteButton, &keepButton })
    {
        addChildComponent (child);
        child->setVisible (confirming);
    }
}

SongsSheet::RowView::~RowView() = default;

void SongsSheet::RowView::mouseUp (const juce::MouseEvent& e)
{
    // A drag is not a click, and while the question is open a click beside its buttons must not
    // open the song.
    if (confirming || e.mouseWasDraggedSinceMouseDown())
        return;

    juce::Component::SafePointer<SongsSheet> owner (&sheet);
    // The id is copied because opening a song may rebuild the list and destroy this view before
    // the message has run its course.
    juce::MessageManager::callAsync ([owner, id = row.id]
    {
        if (owner != nullptr && owner->onOpen)
            owner->onOpen (id);
    });
}

void SongsSheet::RowView::paint (juce::Graphics& g)
{
    const auto area = juce::Rectangle<float> (0.5f, 0.5f, (float) getWidth() - 1.0f, (float) getHeight() - 1.0f);
    g.setColour (current ? skin::gold.withAlpha ((juce::uint8) 0x14) : skin::raised);
    g.fillRoundedRectangle (area, 9.0f);
    g.setColour (current ? skin::gold.withAlpha ((juce::uint8) 0xBF) : skin::stroke);
    g.drawRoundedRectangle (area, 9.0f, 1.0f);
}

void SongsSheet::RowView::resized()
{
    const int W = getWidth(), H = getHeight();

    const int trash = juce::jmin (W, 54);
    trashButton->setBounds (W - trash, 0, trash, H);
    // The text gets what the bin leaves, less 14 on each side. A row 70 high has 50 for text: 28
    // for the title and 22 for the info.
    const int tw = juce::jmax (0, W - trash - 28);
    const int r = juce::jmax (0, H - 20);
    const int titleHeight = juce::jmin (r, 28);
    titleLabel.setBounds (14, 10, tw, titleHeight);
    infoLabel.setBounds (14, 10 + titleHeight, tw, r - titleHeight);

    // The two buttons share up to 240 at the right edge. In a row 576 wide, keep spans 458 to 568,
    // delete spans 344 to 448, and the question ends at 322.
    const int m = juce::jmin (W, 240);
    const int d = juce::jmax (0, m - 16);
    const int k = juce::jmin (d, 110);
    const int bh = juce::jmax (0, H - 28);
    keepButton.setBounds (W - m + d + 8 - k, 14, k, bh);
    deleteButton.setBounds (W - m + 8, 14, juce::jmax (0, d - k - 10), bh);
    confirmLabel.setBounds (14, 0, juce::jmax (0, W - m - 28), H);
}
