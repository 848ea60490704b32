#pragma once
// The door's in-place changes (src/data/atomic_file.cpp): for a table that
// grows at its end, where rewriting it whole would cost more each time.
#include "data/atomic_file.h"

namespace demovia {

// tail goes at offset end (past what the file counts as its content), then
// commitBytes at commitOffset (a header's record count), which is what makes
// the tail count. A kill between the two leaves bytes past the counted end,
// which readers of the count do not see and cutInPlace removes. For files the
// process itself has just written whole; throws WriteError with the system's
// cause. Deferred like a commit: synced by a live DeferredSync's finish.
void appendInPlace(const fs::path& target, std::size_t end, std::string_view tail, std::size_t commitOffset,
                   std::string_view commitBytes);
// Cuts the file to size bytes and writes tail after them (the end of an
// append a kill left half done). Synced. Throws WriteError.
void cutInPlace(const fs::path& target, std::size_t size, std::string_view tail);

} // namespace demovia
