/*
 * Runs the Qt Quick test cases with QmlKitSetup preparing application and engine.
 */
#include <QtQuickTest>

#include "tests/qml/QmlKitSetup.h"

QUICK_TEST_MAIN_WITH_SETUP(tst_qml_quickflux, QmlKitSetup)
