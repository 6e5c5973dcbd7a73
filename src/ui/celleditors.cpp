/*
 * Implements the grid cell editors. The drop-down editor is a combo box that ignores the wheel,
 * and the check-list editor stores the checked names as one ";"-terminated string. Both fill
 * themselves by calling the ChoiceSource inside createEditor. Qt calls setEditorData to load the
 * cell and setModelData to commit, so a value that is not among the current choices is handled in
 * those two methods.
 */
#include "ui/celleditors.h"

#include <QListWidget>
#include <QWheelEvent>

void NoWheelComboBox::wheelEvent(QWheelEvent *event)
{
    event->ignore();
}

ChoiceDelegate::ChoiceDelegate(ChoiceSource choices, QObject *parent)
    : QStyledItemDelegate(parent), m_choices(std::move(choices))
{ }

QWidget *ChoiceDelegate::createEditor(
    QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *box = new NoWheelComboBox(parent);
    // Strong focus means the box takes focus only by click or Tab.
    box->setFocusPolicy(Qt::StrongFocus);
    box->addItems(m_choices());
    return box;
}

void ChoiceDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *box = static_cast<QComboBox *>(editor);
    // findText gives -1 when the cell text is not among the choices, so no item is selected;
    // setModelData then leaves the cell unchanged.
    const int at = box->findText(index.data().toString());
    box->setCurrentIndex(at);
}

void ChoiceDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *box = static_cast<QComboBox *>(editor);
    // Nothing chosen keeps the cell as it was.
    if (box->currentIndex() >= 0)
        model->setData(index, box->currentText());
}

CheckListDelegate::CheckListDelegate(ChoiceSource choices, const QString &placeholder, QObject *parent)
    : QStyledItemDelegate(parent), m_choices(std::move(choices)), m_placeholder(placeholder)
{ }

// Stops at the shorter list. Choices A, B, C with checks true, false, true give "A;C;". Nothing
// checked gives an empty string, which displayText shows as the placeholder.
QString CheckListDelegate::joinChecked(const QStringList &choices, const QList<bool> &checked)
{
    QString value;
    for (int i = 0; i < choices.size() && i < checked.size(); ++i) {
        if (checked.at(i))
            value += choices.at(i) + QLatin1Char(';');
    }
    return value;
}

QWidget *CheckListDelegate::createEditor(
    QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *list = new QListWidget(parent);
    list->setAutoFillBackground(true);
    for (const QString &name : m_choices()) {
        auto *entry = new QListWidgetItem(name, list);
        // Items can be checked but not selected or edited.
        entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        entry->setCheckState(Qt::Unchecked);
    }
    return list;
}

void CheckListDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *list = static_cast<QListWidget *>(editor);
    const QString value = index.data().toString();
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(holds(value, list->item(i)->text()) ? Qt::Checked : Qt::Unchecked);
}

void CheckListDelegate::setModelData(
    QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *list = static_cast<QListWidget *>(editor);
    QStringList names;
    QList<bool> checked;
    for (int i = 0; i < list->count(); ++i) {
        names.append(list->item(i)->text());
        checked.append(list->item(i)->checkState() == Qt::Checked);
    }
    model->setData(index, joinChecked(names, checked));
}

void CheckListDelegate::updateEditorGeometry(
    QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    auto *list = static_cast<QListWidget *>(editor);
    // Room for 1 to 8 rows: 12 choices still get 8 rows and scroll, and no choices still get one
    // row. The height is rows times the first row's height, plus both frame widths and 2 pixels.
    const int rows = qBound(1, list->count(), 8);
    QRect area = option.rect;
    area.setHeight(rows * list->sizeHintForRow(0) + 2 * list->frameWidth() + 2);
    editor->setGeometry(area);
}

QString CheckListDelegate::displayText(const QVariant &value, const QLocale &locale) const
{
    const QString text = value.toString();
    // Only empty text is replaced by the placeholder; any other value gets the base formatting.
    return text.isEmpty() ? m_placeholder : QStyledItemDelegate::displayText(value, locale);
}
