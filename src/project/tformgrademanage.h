/*
 * Declares the grade dialog. The grid, footer and buttons are reached through getters, while the
 * save exchange and reply router are held by value and wired in the constructor.
 */
#pragma once
// 年级管理: the server's list of grade names, edited in a grid and sent back
// whole.

#include "session/appcontext.h"
#include "ui/replyrouter.h"
#include "ui/saveexchange.h"

#include <QDialog>

class EditGrid;
class WindowConnection;
class GridFooter;
class QPushButton;

class TFormGradeManage : public QDialog
{
    Q_OBJECT

public:
    // Columns in grid order; only GradeColumn carries data that the methods read or send.
    enum Column { EditColumn = 0, GradeColumn, RemarkColumn };

    TFormGradeManage(AppContext &context, QWidget *parent = nullptr);

    EditGrid *grid() const { return m_grid; }
    GridFooter *footer() const { return m_footer; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *removeButton() const { return m_remove; }
    QPushButton *saveButton() const { return m_save; }

    void addRow();
    void removeRow();
    void save();
    QByteArray blockBody() const;
    void ProcessCommand(const QString &reply);

private:
    AppContext &m_context;
    WindowConnection *m_connection;
    EditGrid *m_grid;
    GridFooter *m_footer;
    QPushButton *m_add;
    QPushButton *m_remove;
    QPushButton *m_save;
    SaveExchange m_exchange;
    ReplyRouter m_replies;
};
