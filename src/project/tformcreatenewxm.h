#pragma once
// 项目管理: the examination projects (name, grade, subjects, state) in an
// editable grid, sent back to the server as one list.

#include "session/appcontext.h"
#include "ui/replyrouter.h"
#include "ui/saveexchange.h"

#include <QDialog>
#include <QStringList>

class EditGrid;
class WindowConnection;
class GridFooter;
class QPushButton;

class TFormCreateNewXm : public QDialog
{
    Q_OBJECT

public:
    enum Column { IdColumn = 0, NameColumn, GradeColumn, SubjectsColumn, StateColumn, ColumnCount };

    TFormCreateNewXm(AppContext &context, QWidget *parent = nullptr);

    EditGrid *grid() const { return m_grid; }
    GridFooter *footer() const { return m_footer; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *removeButton() const { return m_remove; }
    QPushButton *saveButton() const { return m_save; }
    QString maxXmId() const { return m_maxXmId.isNull() ? QStringLiteral("0") : m_maxXmId; }
    const QStringList &gradeChoices() const { return m_grades; }
    const QStringList &subjectChoices() const { return m_subjects; }

    void addRow();
    void removeRow();
    void save();
    // The block request's body as the grid stands now (GBK).
    QByteArray blockBody() const;
    void ProcessCommand(const QString &reply);

private:
    void loadList(const QString &reply);
    // The first failing check's message and focus; true when every row passes.
    bool checkRows();
    void refuse(int row, bool focusName, const QString &message);

    AppContext &m_context;
    WindowConnection *m_connection;
    EditGrid *m_grid;
    GridFooter *m_footer;
    QPushButton *m_add;
    QPushButton *m_remove;
    QPushButton *m_save;
    QStringList m_grades;
    QStringList m_subjects;
    QString m_maxXmId; // null until set
    SaveExchange m_exchange;
    ReplyRouter m_replies;
};
