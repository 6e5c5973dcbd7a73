#include "ui/windowregistry.h"

#include <QDialog>

void WindowRegistry::add(const QString &className, Factory factory)
{
    m_factories.insert(className, std::move(factory));
}

QDialog *WindowRegistry::create(const QString &className, const QString &caption, QWidget *parent,
                                AppContext &context) const
{
    if (const auto it = m_factories.constFind(className); it != m_factories.constEnd())
        return (*it)(parent, context);
    auto *placeholder = new QDialog(parent);
    placeholder->setObjectName(className);
    placeholder->setWindowTitle(caption);
    placeholder->resize(640, 420);
    return placeholder;
}
