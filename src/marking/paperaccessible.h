#pragma once
// The paper view as screen readers and automation tools see it: besides its
// name, a value (the score being typed, or the sub-scores) and a
// description (the counters and the last confirmation), so that they can
// follow a marker's work. The view keeps both in properties the workstation
// sets; the interface reads them.

class QWidget;
class QString;

namespace moheng::marking {

// Makes widget's accessible interface read its value and description from
// setPaperAccessible; call before the widget is first asked for it.
void exposePaperAccessible(QWidget *widget);
// Sets the value and description and tells assistive tools they changed.
void setPaperAccessible(QWidget *widget, const QString &value, const QString &description);

} // namespace moheng::marking
