#pragma once
// The base form of the marking workstation and the question-group window:
// when the first such form of the process is created, and again whenever the
// screen size differs from the one recorded, it records the screen size and
// leaves the form at its designed pixel sizes (Qt scales by device pixel ratio
// itself; nothing else changes).

#include <QDialog>
#include <QSize>

class TfmForm : public QDialog
{
    Q_OBJECT

public:
    explicit TfmForm(QWidget *parent = nullptr);

    // The screen size recorded by the last form created.
    static QSize recordedScreenSize();

private:
    static QSize s_screenSize;
};
