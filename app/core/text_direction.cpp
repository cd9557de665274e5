/*
 * Reports whether a text holds any strong left-to-right or right-to-left letter, stopping at the
 * first one found.
 */
#include "core/text_direction.h"

namespace text_direction {

bool hasOwn(const QString &text)
{
    for (const QChar c : text) {
        switch (c.direction()) {
        case QChar::DirL:
        case QChar::DirR:
        case QChar::DirAL:
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace text_direction
