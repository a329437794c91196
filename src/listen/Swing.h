#pragma once

// The feel of the drums from where their notes fall inside the beat: straight, swung eighths or
// sixteenths, or a triplet feel, and the swing ratio when enough off-beats allow measuring it.

#include "ListenTypes.h"

#include <vector>

namespace quorbel::listen::detail
{

Swing swingOf (const std::vector<Note>& notes);

} // namespace quorbel::listen::detail
