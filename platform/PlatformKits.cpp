#include "PlatformKits.h"

void registerPlatformKits()
{
}
