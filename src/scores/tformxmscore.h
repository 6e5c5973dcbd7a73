#pragma once
// 成绩统计: arranges a project's subjects for scoring (the subject tree with
// split subjects, the science and liberal-arts trees), edits a subject's
// settings, asks the server to generate score files and lists, downloads
// and deletes them. The server computes; the window sends and saves. The
// rules are in subjecttrees and scorefilerules.

#include "scores/subjecttrees.h"

#include <QDialog>

class DropTree;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class ScoreFileList;
class WindowConnection;
struct AppContext;

class TFormXmScore : public QDialog
{
    Q_OBJECT

public:
    explicit TFormXmScore(AppContext &context, QWidget *parent = nullptr);

    QComboBox *projectCombo() const { return m_xm; }
    QTreeWidget *subjectTree() const { return m_origin; }
    DropTree *scienceTree() const { return m_science; }
    DropTree *artsTree() const { return m_arts; }
    QTableWidget *detailGrid() const { return m_detail; }
    QListWidget *fileList() const { return m_files; }
    QCheckBox *electiveClassBox() const { return m_chk1; }
    QLabel *statusLabel() const { return m_status; }
    QProgressBar *busy() const { return m_busy; }
    QPushButton *button(const QString &caption) const;
    ScoreFileList &files() const { return *m_fileList; }
    // The trees as the window holds them (check marks read from the widgets).
    moheng::scores::SubjectTrees trees() const;
    // A drop onto a stream tree (also the trees' drop handler).
    void dropOnto(DropTree *target);
    // Opens the split dialog for the selected subject; test hook for the
    // dialog before it runs.
    std::function<void(QDialog *)> beforeSplitDialog;

    void ProcessCommand(const QString &reply);
    void frameReceived(const QByteArray &frame);

private:
    void request(const QStringList &fields);
    void showTrees(const moheng::scores::SubjectTrees &trees);
    void askFileList();
    void generate(const QStringList &fields, const QString &status);
    void finishBusy();
    void subjectClicked(QTreeWidgetItem *item);
    void detailEdited();
    void split();
    void cancelSplit();
    void removeFiles();
    void download();
    void message(const QString &text);

    AppContext &m_context;
    WindowConnection *m_connection;
    QString ReturnStr;
    QString sel_xm;
    QComboBox *m_xm;
    QTreeWidget *m_origin;
    DropTree *m_science;
    DropTree *m_arts;
    QTableWidget *m_detail;
    QListWidget *m_files;
    ScoreFileList *m_fileList;
    QCheckBox *m_chk1;
    QLabel *m_status;
    QProgressBar *m_busy;
    QList<QPushButton *> m_buttons;
    bool m_fillingDetail = false;
    // A modal child owns the connection: a delayed request of this window
    // waits for it to close instead of taking the connection from it.
    bool m_childOpen = false;
    bool m_fileListDue = false;
    void runChild(QDialog &child);
};
