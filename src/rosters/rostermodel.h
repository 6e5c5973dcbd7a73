#pragma once
// The rows of a roster grid: plain texts in fixed columns, some of them
// editable. A model rather than a widget per cell, so a roster of tens of
// thousands of rows loads in a moment and takes little memory.

#include <QAbstractTableModel>
#include <QList>
#include <QSet>
#include <QStringList>

class RosterModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    RosterModel(QStringList captions, QSet<int> editableColumns, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    const QList<QStringList> &rows() const { return m_rows; }
    QString text(int row, int column) const { return m_rows.value(row).value(column); }
    void setText(int row, int column, const QString &text);
    // Rows shorter than the column count are filled with empty texts.
    void setRows(QList<QStringList> rows);
    void appendRows(const QList<QStringList> &rows);
    void clear();
    const QStringList &captions() const { return m_captions; }

private:
    QStringList m_captions;
    QSet<int> m_editable;
    QList<QStringList> m_rows;
};
