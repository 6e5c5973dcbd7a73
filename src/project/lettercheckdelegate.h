#pragma once
// The answer cell of the multiple-choice key dialog: a row of check boxes,
// one per letter of the block; the cell holds the checked letters in order,
// without separators ("AC").

#include <QStyledItemDelegate>

class LetterCheckDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    LetterCheckDelegate(const QString &letters, QObject *parent = nullptr);
    QWidget *createEditor(
        QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private:
    QString m_letters;
};
