#pragma once
// The working windows the main menu opens, by class name, and the ones it
// names that are not built yet. A new window is registered here in one line;
// the menu table test fails for a class name found in neither list.

#include <QStringList>

class WindowRegistry;

void registerWorkingWindows(WindowRegistry &windows);

// Opened as an empty window with the menu item's caption until built.
const QStringList &windowsNotBuiltYet();
