#include "ui/tfmform.h"

#include <QGuiApplication>
#include <QScreen>

QSize TfmForm::s_screenSize;

TfmForm::TfmForm(QWidget *parent) : QDialog(parent)
{
    // A missing screen (offscreen runs, a display going away) is ignored and
    // the form opens unchanged.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        if (screen->size() != s_screenSize)
            s_screenSize = screen->size();
    }
}

QSize TfmForm::recordedScreenSize()
{
    return s_screenSize;
}
