/*
 * Holds the one shared set of route slots that routes() returns.
 */
#include "chat/chat_routes.h"

namespace chat_routes {

Routes &routes()
{
    static Routes current;
    return current;
}

} // namespace chat_routes
