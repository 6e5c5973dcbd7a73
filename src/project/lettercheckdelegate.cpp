/*
 * Edits a cell as one check box per block letter. createEditor builds the boxes, setEditorData
 * ticks each box whose letter the cell text contains, and setModelData writes the ticked letters
 * back in the order of the letter string. Ticking C and then A stores AC.
 */
#include "project/lettercheckdelegate.h"

#include <QCheckBox>
#include <QHBoxLayout>

LetterCheckDelegate::LetterCheckDelegate(const QString &letters, QObject *parent)
    : QStyledItemDelegate(parent), m_letters(letters)
{ }

QWidget *LetterCheckDelegate::createEditor(
    QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *editor = new QWidget(parent);
    editor->setAutoFillBackground(true);
    auto *layout = new QHBoxLayout(editor);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(2);
    for (const QChar letter : m_letters) {
        auto *box = new QCheckBox(QString(letter), editor);
        // The object name is the letter, so setModelData can find each box by name.
        box->setObjectName(QString(letter));
        layout->addWidget(box);
    }
    return editor;
}

void LetterCheckDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QString value = index.data().toString();
    for (QCheckBox *box : editor->findChildren<QCheckBox *>())
        box->setChecked(value.contains(box->text()));
}

void LetterCheckDelegate::setModelData(
    QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    QString value;
    // Walking the block's letters rather than the boxes fixes the order; with no box ticked the
    // cell gets an empty string.
    for (const QChar letter : m_letters) {
        const auto *box = editor->findChild<QCheckBox *>(QString(letter));
        if (box && box->isChecked())
            value += letter;
    }
    model->setData(index, value);
}
