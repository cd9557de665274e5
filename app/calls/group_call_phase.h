#pragma once
// The phases of the group call service.

enum class GroupCallPhase {
    idle,   ///< not in a group call
    active, ///< starting, joining or in a call
    ended,  ///< the end reason is on screen for a moment
};
