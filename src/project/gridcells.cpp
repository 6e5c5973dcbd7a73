/*
 * Gives a line-edit cell editor a validator built from the stored pattern, so keystrokes the
 * expression rejects are refused.
 */
#include "project/gridcells.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

FilteredCellDelegate::FilteredCellDelegate(const QRegularExpression &allowed, QObject *parent)
    : QStyledItemDelegate(parent), m_allowed(allowed)
{ }

QWidget *FilteredCellDelegate::createEditor(
    QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    // Editors that are not line edits are returned unfiltered; the validator is parented to the
    // line edit.
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        line->setValidator(new QRegularExpressionValidator(m_allowed, line));
    return editor;
}
