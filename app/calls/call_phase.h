#pragma once
// The phases of a one-to-one call, in this order: the call page picks its status line
// by the position. A call is active while the phase is neither idle nor ended.

enum class CallPhase { idle, outgoing, incoming, connecting, connected, ended };
