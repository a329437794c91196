/*
 * Finds the shown song's row by id and turns that index into whether a step to a newer or an older
 * row can be offered.
 */
#include "EditorSongs.h"

namespace SongButtons
{

int indexOf (const juce::Array<SongStore::Row>& rows, const juce::String& songId)
{
    for (int i = rows.size(); --i >= 0;)
        if (rows.getReference (i).id == songId)
            return i;
    return -1;
}

bool previousEnabled (const juce::Array<SongStore::Row>& rows, const juce::String& songId)
{
    return indexOf (rows, songId) > 0;
}

bool nextEnabled (const juce::Array<SongStore::Row>& rows, const juce::String& songId)
{
    const int index = indexOf (rows, songId);
    // With 3 rows, index 2 has nothing older; -1 can step into a list that has rows.
    return index >= 0 ? index < rows.size() - 1 : ! rows.isEmpty();
}

} // namespace SongButtons
