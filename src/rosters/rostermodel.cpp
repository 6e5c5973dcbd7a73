/*
 * Keeps a roster as a list of string lists, one per row, padded to the caption count whenever rows
 * are set or appended, and serves it to views as a QAbstractTableModel. Display and edit roles
 * both return the stored text. Only columns in the editable set accept edits, and each change
 * emits dataChanged for that single cell.
 */
#include "rosters/rostermodel.h"

RosterModel::RosterModel(QStringList captions, QSet<int> editableColumns, QObject *parent)
    : QAbstractTableModel(parent), m_captions(std::move(captions)), m_editable(std::move(editableColumns))
{ }

int RosterModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: any valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int RosterModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_captions.size());
}

QVariant RosterModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return text(index.row(), index.column());
}

QVariant RosterModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return m_captions.value(section);
    // Rows are numbered from 1, so section 0 shows 1, matching the "第N行" row numbers in the check
    // messages.
    return section + 1;
}

Qt::ItemFlags RosterModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (m_editable.contains(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

bool RosterModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !m_editable.contains(index.column()))
        return false;
    setText(index.row(), index.column(), value.toString());
    return true;
}

void RosterModel::setText(int row, int column, const QString &text)
{
    // Out-of-range cells are ignored. Because every row is padded to the caption count, any column
    // below that count can be indexed here.
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_captions.size())
        return;
    m_rows[row][column] = text;
    emit dataChanged(index(row, column), index(row, column));
}

void RosterModel::setRows(QList<QStringList> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    for (QStringList &row : m_rows) {
        while (row.size() < m_captions.size())
            row.append(QString());
    }
    endResetModel();
}

void RosterModel::appendRows(const QList<QStringList> &rows)
{
    if (rows.isEmpty())
        return;
    // Old size 10 plus 3 new rows announces rows 10 to 12. The empty check above keeps last from
    // falling below first.
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + rows.size() - 1));
    // Each row is taken by value, so padding it does not change the caller's list.
    for (QStringList row : rows) {
        while (row.size() < m_captions.size())
            row.append(QString());
        m_rows.append(row);
    }
    endInsertRows();
}

void RosterModel::clear()
{
    setRows({});
}
