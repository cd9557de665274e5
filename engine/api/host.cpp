/*
 * Maps each Lifecycle state to its lower-case name; a value outside the enumerators yields an
 * empty string.
 */
#include "palvo/host.h"

namespace palvo {

QString lifecycleName(Lifecycle state)
{
    switch (state) {
    case Lifecycle::Resumed: return QStringLiteral("resumed");
    case Lifecycle::Inactive: return QStringLiteral("inactive");
    case Lifecycle::Hidden: return QStringLiteral("hidden");
    case Lifecycle::Paused: return QStringLiteral("paused");
    case Lifecycle::Detached: return QStringLiteral("detached");
    }
    return {};
}

} // namespace palvo
