#pragma once
// A list of teacher names that entries are dragged into and out of (the two
// lists of 题组设定): the selected entries of the list dragged from go before
// the entry dropped on, in their former order (appended when dropped on empty
// space), and leave the list they came from. The moving itself is the pure
// rule tizurules::moveEntries.

#include <QListWidget>

class TeacherListWidget : public QListWidget
{
    Q_OBJECT

public:
    explicit TeacherListWidget(QWidget *parent = nullptr);

    QStringList names() const;
    void setNames(const QStringList &names);
    // What a drop does: source's entries at rows onto this list's dropRow.
    void dropFrom(TeacherListWidget *source, const QList<int> &rows, int dropRow);

protected:
    void dropEvent(QDropEvent *event) override;
};
