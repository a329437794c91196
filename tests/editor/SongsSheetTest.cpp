/*
 * Tests the sheet that lists saved songs, first by itself with made-up rows and then attached to
 * an editor that saves a song. The sheet is filled through setRows and reports what the user wants
 * through onOpen, onDelete and onClose, leaving the action to whoever set them. Row and button
 * clicks arrive through the message queue, so it is pumped before the outcome is checked.
 */
#include "EditorTestSupport.h"
#include "KeeperFixture.h"
#include "SongsSheet.h"
#include "Skin.h"

using editor_test::TemporaryHome;

namespace
{

// The ids are new on every call, so a test has to keep the returned array to compare against. The
// folders are only named here, not created.
juce::Array<SongStore::Row> threeRows()
{
    juce::Array<SongStore::Row> rows;
    for (const auto* title : { "Blue", "Green", "Red" })
    {
        SongStore::Row row;
        row.id = SongStore::newId();
        row.title = title;
        row.info = "4/4";
        row.folder = juce::File ("/tmp/songs").getChildFile (row.id);
        rows.add (row);
    }
    return rows;
}

// Calls mouseUp directly, with no mouseDown before it. Press and release share one point, the
// click count is 1 and the dragged flag is false, so the event reads as a single plain click.
void click (juce::Component& c)
{
    const juce::Point<float> at (5.0f, 5.0f);
    const auto now = juce::Time::getCurrentTime();
    c.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                 0.0f, &c, &c, now, at, now, 1, false));
}

// Gives the lowest row that asks for confirmation, or -1. A result of 2 therefore also says that
// rows 0 and 1 are not asking.
int confirmingRow (const SongsSheet& sheet)
{
    for (int i = 0; i < sheet.rowCount(); ++i)
        if (sheet.rowView (i)->confirming)
            return i;
    return -1;
}

} // namespace

TEST (SongsSheet, TitleCountNoteAndButtons)
{
    SongsSheet sheet;
    sheet.setBounds (0, 0, 900, 700);

    // The last argument enables SAVE, CLEAR and SHARE whatever the rows are; NEW and CLOSE work
    // without it. An empty list leaves the count out of the title.
    sheet.setRows ({}, {}, false);
    EXPECT_EQ (sheet.title(), "SONGS");
    EXPECT_TRUE (sheet.emptyNoteShown());
    EXPECT_FALSE (sheet.saveButton.isEnabled() || sheet.clearButton.isEnabled() || sheet.shareButton.isEnabled());
    EXPECT_TRUE (sheet.newButton.isEnabled() && sheet.closeButton.isEnabled());

    sheet.setRows ({}, {}, true);
    EXPECT_TRUE (sheet.saveButton.isEnabled() && sheet.clearButton.isEnabled() && sheet.shareButton.isEnabled());

    const auto rows = threeRows();
    sheet.setRows (rows, rows[1].id, true);
    EXPECT_EQ (sheet.title(), "SONGS " + juce::String::fromUTF8 ("\xc2\xb7") + " 3");
    EXPECT_FALSE (sheet.emptyNoteShown());
    ASSERT_EQ (sheet.rowCount(), 3);
    EXPECT_TRUE (sheet.rowView (1)->current);
    EXPECT_FALSE (sheet.rowView (0)->current || sheet.rowView (2)->current);
    EXPECT_EQ (sheet.rowView (2)->titleLabel.getText(), "RED");

    // The layout of the card: 620 x 660 centred in 900 x 700; rows 70 high, 77 apart.
    EXPECT_EQ (sheet.newButton.getBounds(), juce::Rectangle<int> (140 + 22 + 576 - 110 + 3, 20 + 18 + 3, 104, 38));
    // Row bounds are relative to the list, hence x is 0. The width is the card's 620 less 22 on
    // either side, and row 1 starts at 77: a height of 70 and a gap of 7.
    EXPECT_EQ (sheet.rowView (1)->getBounds(), juce::Rectangle<int> (0, 77, 576, 70));
    EXPECT_TRUE (near (pixelAt (sheet, 450, 550), skin::panel, 2));
}

TEST (SongsSheet, ConfirmMovesBetweenRowsAndDeleteReportsTheClickedRow)
{
    SongsSheet sheet;
    sheet.setBounds (0, 0, 900, 700);
    const auto rows = threeRows();
    sheet.setRows (rows, {}, true);

    juce::Array<SongStore::Row> deleted;
    juce::StringArray opened;
    sheet.onDelete = [&] (const SongStore::Row& row) { deleted.add (row); };
    sheet.onOpen = [&] (const juce::String& id) { opened.add (id); };

    // The trash button only asks. Nothing reaches onDelete until the row's own delete button is
    // pressed.
    sheet.rowView (0)->trashButton->triggerClick();
    pumpMessages();
    EXPECT_EQ (confirmingRow (sheet), 0);
    EXPECT_TRUE (sheet.rowView (0)->deleteButton.isVisible());
    EXPECT_FALSE (sheet.rowView (0)->titleLabel.isVisible());
    EXPECT_EQ (sheet.rowView (0)->confirmLabel.getText(), "DELETE BLUE?");

    // A click on a row asking for confirmation opens nothing.
    click (*sheet.rowView (0));
    pumpMessages();
    EXPECT_TRUE (opened.isEmpty());

    // Asking on another row withdraws the first question, so at most one of the rows is waiting
    // for an answer.
    sheet.rowView (2)->trashButton->triggerClick();
    pumpMessages();
    EXPECT_EQ (confirmingRow (sheet), 2);

    sheet.rowView (2)->keepButton.triggerClick();
    pumpMessages();
    EXPECT_EQ (confirmingRow (sheet), -1);

    sheet.rowView (1)->trashButton->triggerClick();
    pumpMessages();
    sheet.rowView (1)->deleteButton.triggerClick();
    pumpMessages();
    ASSERT_EQ (deleted.size(), 1);
    EXPECT_EQ (deleted[0].id, rows[1].id);
    EXPECT_EQ (deleted[0].folder, rows[1].folder);

    // Reporting a deletion does not remove the row from the sheet; index 2 still holds the third
    // song, as setRows has not been called again.
    click (*sheet.rowView (2));
    pumpMessages();
    EXPECT_EQ (opened, juce::StringArray (rows[2].id));

    // A row action that arrives after the sheet is gone does nothing.
    {
        // The click is posted while the sheet lives and delivered by the pump after this scope has
        // destroyed it. The count stays at 1, from the row opened above.
        auto gone = std::make_unique<SongsSheet>();
        gone->setRows (rows, {}, true);
        gone->onOpen = [&] (const juce::String& id) { opened.add (id); };
        click (*gone->rowView (0));
    }
    pumpMessages();
    EXPECT_EQ (opened.size(), 1);
}

TEST (SongsSheet, EscapeClosesAndASaveRefreshesIt)
{
    SongsSheet sheet;
    int closes = 0;
    sheet.onClose = [&] { ++closes; };
    // The return value tells whether the key was used. Escape with shift is passed on, so onClose
    // has run just once.
    EXPECT_TRUE (sheet.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (sheet.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (sheet.keyPressed (juce::KeyPress ('a')));
    EXPECT_EQ (closes, 1);

    // Declared before the editor, so it is destroyed after it and the temporary home lasts as long
    // as the editor does. The sheet comes earlier still and outlives the editor that points to it.
    TemporaryHome home;
    editor_test::Editor e;
    e.keeper.listLibrary();
    e.window.songsSheet = &sheet;
    sheet.setRows (e.keeper.rows, e.id(), false);
    EXPECT_EQ (sheet.title(), "SONGS");

    e.show (editor_test::songCalled ("Blue"));
    // No setRows call follows here: saving itself has to refill the attached sheet, mark the new
    // row as current and enable SAVE, which was off until now.
    e.keeper.saveSong();
    EXPECT_EQ (sheet.title(), "SONGS " + juce::String::fromUTF8 ("\xc2\xb7") + " 1");
    ASSERT_EQ (sheet.rowCount(), 1);
    EXPECT_TRUE (sheet.rowView (0)->current);
    EXPECT_TRUE (sheet.saveButton.isEnabled());
    // Joining the notices also proves that there was exactly one.
    EXPECT_EQ (e.window.notices.joinIntoString ("|"), "SAVED - BLUE IS IN SONGS.");
}
