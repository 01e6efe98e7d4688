#pragma once

#include <QString>

namespace TestHome {

// Empties the test's own configuration and data locations (set by ctest through
// the XDG variables) so every run starts like a first start of the program, and
// on its first call in a process the scratch area. Call it before anything
// opens settings or the data location.
void reset();

// The test's private scratch folder, created on demand.
QString scratch(const QString &name);

} // namespace TestHome
