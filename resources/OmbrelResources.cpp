#include "resources/OmbrelResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initBundles()
{
    Q_INIT_RESOURCE(qml);
    Q_INIT_RESOURCE(image);
    Q_INIT_RESOURCE(icons);
}

void initOmbrelResources()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    initBundles();
}
