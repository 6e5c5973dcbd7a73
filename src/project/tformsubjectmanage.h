/*
 * Declares the subject-management dialog, its two pages, the streams box, and the exchanges that
 * save the subject list and one subject's streams.
 */
#pragma once
// 学科管理: the server's subject list (edited and sent back whole), the
// read-only stream list, and the streams of one subject.

#include "session/appcontext.h"
#include "ui/replyrouter.h"
#include "ui/saveexchange.h"

#include <QDialog>

class EditGrid;
class WindowConnection;
class GridFooter;
class QGroupBox;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTreeWidget;

class TFormSubjectManage : public QDialog
{
    Q_OBJECT

public:
    // EditColumn stays read-only and empty; names live in NameColumn.
    enum Column { EditColumn = 0, NameColumn };

    TFormSubjectManage(AppContext &context, QWidget *parent = nullptr);

    QTabWidget *pages() const { return m_pages; }
    EditGrid *grid() const { return m_grid; }
    GridFooter *footer() const { return m_footer; }
    QTableWidget *streamGrid() const { return m_streams; }
    QTreeWidget *streamTree() const { return m_tree; }
    QGroupBox *associationBox() const { return m_box; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *saveAssociationButton() const { return m_saveAssociation; }
    // Empty until a subject row is double-clicked; saveAssociation refuses while it is empty.
    QString currentSubject() const { return m_subject; }

    void addRow();
    void removeRow();
    void save();
    void saveAssociation();
    // What a double-click on the row does.
    void chooseSubject(int row);
    // Bodies of the two save requests, read by the exchanges through their callbacks.
    QByteArray blockBody() const;
    QByteArray associationBody() const;
    void ProcessCommand(const QString &reply);

private:
    void loadStreams(const QString &body);
    void checkStreams(const QString &body);

    AppContext &m_context;
    WindowConnection *m_connection;
    QTabWidget *m_pages;
    EditGrid *m_grid;
    GridFooter *m_footer;
    QTableWidget *m_streams;
    QTreeWidget *m_tree;
    QGroupBox *m_box;
    QPushButton *m_add;
    QPushButton *m_save;
    QPushButton *m_saveAssociation;
    QString m_subject;
    // One exchange per save, each with its own request words and success message.
    SaveExchange m_exchange;
    SaveExchange m_associationExchange;
    // Holds the handlers for the three list replies and for both exchanges.
    ReplyRouter m_replies;
};
