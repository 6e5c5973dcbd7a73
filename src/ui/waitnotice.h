#pragma once
// The wait notice: one small window per process, made on first use and
// reused. One line of text, no caption bar, no button, no time-out; it does
// not take the focus, lets mouse clicks through and stays on top, centred
// horizontally at a top of (screen height - 2 x its height) / 2. Closing it
// only hides it.

#include <QString>

class QWidget;

namespace WaitNotice {

void show(const QString &text);
void hide();
bool isShown();
QString text();
// The window itself, made if needed (for screenshots and checks).
QWidget *widget();

} // namespace WaitNotice
