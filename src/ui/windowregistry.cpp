/*
 * Keeps one factory per class name in a hash. Plain factories are wrapped so they ignore the
 * WindowArgs, which lets create call every entry the same way.
 */
#include "ui/windowregistry.h"

#include <QDialog>

void WindowRegistry::add(const QString &className, Factory factory)
{
    m_factories.insert(
        className, [factory = std::move(factory)](QWidget *parent, AppContext &context, const WindowArgs &) {
            return factory(parent, context);
        });
}

void WindowRegistry::addWithArgs(const QString &className, ArgsFactory factory)
{
    m_factories.insert(className, std::move(factory));
}

QDialog *WindowRegistry::create(const QString &className, const QString &caption, QWidget *parent,
    AppContext &context, const WindowArgs &args) const
{
    if (const auto it = m_factories.constFind(className); it != m_factories.constEnd())
        return (*it)(parent, context, args);
    // An unknown name still yields a parented 640 x 420 dialog titled with the caption, so callers
    // always get a dialog.
    auto *placeholder = new QDialog(parent);
    placeholder->setObjectName(className);
    placeholder->setWindowTitle(caption);
    placeholder->resize(640, 420);
    return placeholder;
}
