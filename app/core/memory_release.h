#pragma once
// Gives the heap's free pages back to the system a moment after a screen that held a lot
// went away (a long conversation, its pictures and layouts). The C library keeps memory
// freed by the program for later use, so without this a closed chat leaves the resident
// size where it was; the caches that should outlive the screen are bounded on their own.

namespace memory_release {

/// Once, shortly after the last of a burst of calls (closing several screens at once asks
/// once). UI thread only.
void soon();

} // namespace memory_release
