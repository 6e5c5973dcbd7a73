#pragma once
// The menu of the management page: groups with a caption that open and close,
// each holding item buttons.

#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>

class QToolButton;
class QVBoxLayout;

class GroupBar : public QWidget
{
    Q_OBJECT

public:
    explicit GroupBar(QWidget *parent = nullptr);

    void addGroup(const QString &caption, bool open);
    // Adds an item to the group last added; returns its button.
    QToolButton *addItem(const QString &caption, std::function<void()> action);

    bool isOpen(const QString &group) const;
    void setOpen(const QString &group, bool open);
    bool isGroupVisible(const QString &group) const;
    void setGroupVisible(const QString &group, bool visible);
    QToolButton *groupButton(const QString &group) const;
    QToolButton *itemButton(const QString &group, const QString &item) const;

signals:
    // The user opened a group by its caption button.
    void groupOpened(const QString &group);

private:
    struct Group
    {
        QToolButton *header = nullptr;
        QWidget *items = nullptr;
        QHash<QString, QToolButton *> buttons;
    };
    QVBoxLayout *m_layout;
    QHash<QString, Group> m_groups;
    QString m_last;
};
