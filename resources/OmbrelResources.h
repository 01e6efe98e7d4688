#pragma once

// Registers the interface's compiled resource bundles (documents, icons, picture).
// Safe to call more than once.
void initOmbrelResources();
