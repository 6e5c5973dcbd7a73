#pragma once
// 拆分: splits a subject into new subjects made of some of its questions,
// for the score statistics. Opened by the score statistics window, which
// reads splitSubject after OK. The rules are in SplitModel.

#include "scores/splitmodel.h"

#include <QDialog>

class DropTree;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidgetItem;
class WindowConnection;
struct AppContext;

class TFormChaiF : public QDialog
{
    Q_OBJECT

public:
    explicit TFormChaiF(AppContext &context, QWidget *parent = nullptr);

    QString xm;
    QString grade;
    QString subject;
    QString splitSubject;

    QListWidget *questionList() const { return m_list; }
    DropTree *subjectTree() const { return m_tree; }
    QLineEdit *nameEdit() const { return m_name; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *removeButton() const { return m_remove; }
    QPushButton *okButton() const { return m_ok; }
    const moheng::scores::SplitModel &model() const { return m_model; }
    // What a drop onto item does (also the tree's drop handler).
    void dropOn(QTreeWidgetItem *item);

    void ProcessCommand(const QString &reply);

private:
    void refresh(); // model to widgets
    void readChecks();
    void confirm();

    AppContext &m_context;
    WindowConnection *m_connection;
    moheng::scores::SplitModel m_model;
    QListWidget *m_list;
    DropTree *m_tree;
    QLineEdit *m_name;
    QPushButton *m_add;
    QPushButton *m_remove;
    QPushButton *m_ok;
};
