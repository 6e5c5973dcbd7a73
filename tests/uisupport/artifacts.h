#pragma once
// Screenshots and other outputs a test keeps for people to look at, in the
// folder named by MOHENG_ARTIFACTS.

#include <QString>

class QWidget;

QString artifactsDir();
// Grabs the widget into <artifacts>/<name>.png; returns the path.
QString saveScreenshot(QWidget *widget, const QString &name);
