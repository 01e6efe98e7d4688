#include "OmbrelResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initBundles()
{
    Q_INIT_RESOURCE(qml);
}

void initOmbrelResources()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    initBundles();
}
