#pragma once

class QQmlEngine;

// Makes `import QuickFlux 1.0`, `import Material 0.3` and `import Material.ListItems 0.1`
// resolve: registers the C++ types and the resource bundles of our own kits.
// Call once after the application object exists and before the first document loads.
void registerPlatformKits();
