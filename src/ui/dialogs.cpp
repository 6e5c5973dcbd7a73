#include "ui/dialogs.h"

#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>

void QtDialogs::message(QWidget *parent, const QString &text, const QString &caption, Icon icon)
{
    switch (icon) {
    case Icon::Information:
        QMessageBox::information(parent, caption, text);
        break;
    case Icon::Warning:
        QMessageBox::warning(parent, caption, text);
        break;
    case Icon::Critical:
        QMessageBox::critical(parent, caption, text);
        break;
    }
}

bool QtDialogs::question(QWidget *parent, const QString &text, const QString &caption)
{
    return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

QString QtDialogs::openFileName(
    QWidget *parent, const QString &caption, const QString &directory, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, caption, directory, filter);
}

QString QtDialogs::saveFileName(
    QWidget *parent, const QString &caption, const QString &suggestedPath, const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, caption, suggestedPath, filter);
}

QString QtDialogs::existingDirectory(QWidget *parent, const QString &caption, const QString &directory)
{
    return QFileDialog::getExistingDirectory(parent, caption, directory);
}

bool QtDialogs::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

QColor QtDialogs::colour(QWidget *parent, const QColor &initial)
{
    return QColorDialog::getColor(initial, parent);
}
