/*
 * Gives tests a folder for screenshots: MOHENG_ARTIFACTS if set, otherwise a moheng-artifacts
 * folder under the system temp directory, created on every call.
 */
#include "uisupport/artifacts.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

QString artifactsDir()
{
    QString dir = qEnvironmentVariable("MOHENG_ARTIFACTS");
    if (dir.isEmpty())
        dir = QDir::temp().filePath(QStringLiteral("moheng-artifacts"));
    QDir().mkpath(dir);
    return dir;
}

QString saveScreenshot(QWidget *widget, const QString &name)
{
    const QString path = QDir(artifactsDir()).filePath(name + QStringLiteral(".png"));
    widget->grab().save(path);
    return path;
}
