/*
 * Holds one process-wide host pointer; appHost() answers nullptr until setAppHost sets one.
 */
#include "core/app_host.h"

namespace {
PalvoHost *g_host = nullptr;
}

PalvoHost *appHost()
{
    return g_host;
}

void setAppHost(PalvoHost *host)
{
    g_host = host;
}
