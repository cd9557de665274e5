#pragma once
// The engine's host as the services see it: facilities, assets and lifecycle. The entry
// sets it once; tests may leave it unset (services then fall back or do nothing).

class PalvoHost;

PalvoHost *appHost();
void setAppHost(PalvoHost *host);
