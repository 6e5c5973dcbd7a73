/*
 * Lets the paper widget report a value to assistive tools. exposePaperAccessible installs an
 * accessibility factory once and marks the widget with a property. The factory then builds an
 * interface for marked widgets that reads its value text from a second property, and
 * setPaperAccessible writes that property and announces changes.
 */
#include "marking/paperaccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace moheng::marking {

namespace {

const char *const Exposed = "mohengPaperAccessible";
const char *const Value = "mohengPaperValue";

class PaperAccessible : public QAccessibleWidget
{
public:
    explicit PaperAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Graphic) { }

    QString text(QAccessible::Text role) const override
    {
        if (role == QAccessible::Value)
            return widget()->property(Value).toString();
        return QAccessibleWidget::text(role);
    }
};

QAccessibleInterface *paperFactory(const QString &, QObject *object)
{
    // Returning nullptr for unmarked objects leaves them to Qt's other factories.
    if (object && object->isWidgetType() && object->property(Exposed).toBool())
        return new PaperAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

void exposePaperAccessible(QWidget *widget)
{
    // The function-local static installs the factory once, however many widgets are exposed.
    static const bool installed = [] {
        QAccessible::installFactory(paperFactory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(Exposed, true);
}

void setPaperAccessible(QWidget *widget, const QString &value, const QString &description)
{
    const bool changed = widget->property(Value).toString() != value;
    widget->setProperty(Value, value);
    widget->setAccessibleDescription(description);
    // The event is sent only when the value text changed and accessibility is active; the
    // description is set either way.
    if (changed && QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(widget, value);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace moheng::marking
