#pragma once
// A grid cell editor that refuses some characters as they are typed (the
// step and optional-question grids keep "." and "_" out of question numbers,
// and everything but digits and "." out of scores).

#include <QRegularExpression>
#include <QStyledItemDelegate>

class FilteredCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    FilteredCellDelegate(const QRegularExpression &allowed, QObject *parent = nullptr);
    QWidget *createEditor(
        QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QRegularExpression m_allowed;
};
