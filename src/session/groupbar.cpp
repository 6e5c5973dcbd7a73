/*
 * A vertical bar of collapsible groups, each a checkable header button above a container of item
 * buttons. Groups are inserted just above a trailing stretch so they stack from the top, and they
 * are keyed in m_groups by trimmed caption. addItem always fills the group added last, so items
 * must be added right after their group. A user toggle of a header shows or hides its items and
 * emits groupOpened when opening; setOpen changes the same state without the signal.
 */
#include "session/groupbar.h"

#include <QToolButton>
#include <QVBoxLayout>

GroupBar::GroupBar(QWidget *parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(4, 4, 4, 4);
    m_layout->setSpacing(2);
    // The stretch stays last: addGroup inserts at count() - 1, so each new group lands below the
    // earlier ones.
    m_layout->addStretch(1);
}

void GroupBar::addGroup(const QString &caption, bool open)
{
    // Captions may carry leading spaces for alignment; groups are named trimmed.
    const QString name = caption.trimmed();
    Group group;
    group.header = new QToolButton(this);
    group.header->setText(caption);
    group.header->setCheckable(true);
    group.header->setChecked(open);
    group.header->setToolButtonStyle(Qt::ToolButtonTextOnly);
    group.header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    group.header->setStyleSheet(QStringLiteral("QToolButton { font-weight: bold; text-align: left; padding: 4px; }"));
    group.items = new QWidget(this);
    auto *itemsLayout = new QVBoxLayout(group.items);
    itemsLayout->setContentsMargins(12, 0, 0, 4);
    itemsLayout->setSpacing(1);
    group.items->setVisible(open);
    const int at = m_layout->count() - 1; // before the stretch
    m_layout->insertWidget(at, group.header);
    m_layout->insertWidget(at + 1, group.items);
    // The handler looks the group up by name each time, because what is kept is the copy stored in
    // the hash below, not this local struct.
    connect(group.header, &QToolButton::toggled, this, [this, name](bool checked) {
        m_groups[name].items->setVisible(checked);
        if (checked)
            emit groupOpened(name);
    });
    // A later group with the same trimmed caption replaces this hash entry, while the older
    // widgets stay in the layout.
    m_groups.insert(name, group);
    m_last = name;
}

QToolButton *GroupBar::addItem(const QString &caption, std::function<void()> action)
{
    // With no group added yet, operator[] creates an empty Group whose items pointer is null, so
    // addItem needs at least one earlier addGroup.
    Group &group = m_groups[m_last];
    auto *button = new QToolButton(group.items);
    button->setText(caption);
    button->setAutoRaise(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    group.items->layout()->addWidget(button);
    connect(button, &QToolButton::clicked, this, [action = std::move(action)] { action(); });
    group.buttons.insert(caption, button);
    return button;
}

bool GroupBar::isOpen(const QString &group) const
{
    const auto it = m_groups.constFind(group);
    return it != m_groups.constEnd() && it->header->isChecked();
}

void GroupBar::setOpen(const QString &group, bool open)
{
    auto it = m_groups.find(group);
    if (it == m_groups.end())
        return;
    // Blocking the header's signals keeps the toggled handler from running, so a programmatic
    // change never emits groupOpened and the items are shown or hidden here instead.
    QSignalBlocker blocker(it->header);
    it->header->setChecked(open);
    it->items->setVisible(open);
}

bool GroupBar::isGroupVisible(const QString &group) const
{
    const auto it = m_groups.constFind(group);
    return it != m_groups.constEnd() && !it->header->isHidden();
}

void GroupBar::setGroupVisible(const QString &group, bool visible)
{
    auto it = m_groups.find(group);
    if (it == m_groups.end())
        return;
    it->header->setVisible(visible);
    // The items reappear only when the header is still checked, so hiding and then showing a group
    // keeps its open or closed state.
    it->items->setVisible(visible && it->header->isChecked());
}

QToolButton *GroupBar::groupButton(const QString &group) const
{
    const auto it = m_groups.constFind(group);
    return it == m_groups.constEnd() ? nullptr : it->header;
}

QToolButton *GroupBar::itemButton(const QString &group, const QString &item) const
{
    const auto it = m_groups.constFind(group);
    return it == m_groups.constEnd() ? nullptr : it->buttons.value(item);
}
