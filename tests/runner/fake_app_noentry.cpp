// An application library without the entry symbol.
#include <QtGlobal>

extern "C" Q_DECL_EXPORT int palvo_something_else()
{
    return 0;
}
