#pragma once

class QObject;
class QQmlEngine;

namespace Ombrel {

constexpr const char *kQmlUri = "com.umberlith.ombrel.qmlplugin";

// Resource bundles, our own QML kits and the configured CA certificates: what
// must be in place before any document loads. The program and the QML tests
// both call it.
void initInterface();

// The creatable types and the two key singletons, in the module's fixed order.
void registerTypes();

// Takes the download event hub and registers its class as uncreatable; returns the hub.
QObject *registerEventHub();

// The import path under which the kits' qmldir files lie in the resources.
void configureEngine(QQmlEngine *engine);

} // namespace Ombrel
