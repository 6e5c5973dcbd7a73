#pragma once
// In-place editors of the administration grids: a fixed drop-down list and a
// check list. A turn of the mouse wheel over a drop-down must not change the
// value of a row the user only meant to scroll past, so the drop-down ignores
// the wheel and lets the grid scroll.

#include <QComboBox>
#include <QStringList>
#include <QStyledItemDelegate>

#include <functional>

class NoWheelComboBox : public QComboBox
{
    Q_OBJECT

public:
    using QComboBox::QComboBox;

protected:
    void wheelEvent(QWheelEvent *event) override;
};

// Choices are read when an editor opens, so a list filled after the grid was
// made (from a server reply) is used.
using ChoiceSource = std::function<QStringList()>;

// A fixed list: only the choices can be chosen.
class ChoiceDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    ChoiceDelegate(ChoiceSource choices, QObject *parent = nullptr);

    QWidget *createEditor(
        QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private:
    ChoiceSource m_choices;
};

// A check list: the value is the checked names in the order of the choices,
// each followed by ";". An item opens checked when the value holds its name
// followed by ";". An empty value shows placeholder.
class CheckListDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    CheckListDelegate(ChoiceSource choices, const QString &placeholder, QObject *parent = nullptr);

    static QString joinChecked(const QStringList &choices, const QList<bool> &checked);
    static bool holds(const QString &value, const QString &name)
    {
        return value.contains(name + QLatin1Char(';'));
    }

    QWidget *createEditor(
        QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(
        QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QString displayText(const QVariant &value, const QLocale &locale) const override;

private:
    ChoiceSource m_choices;
    QString m_placeholder;
};
