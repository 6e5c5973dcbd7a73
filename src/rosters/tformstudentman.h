#pragma once
// 考生管理: the examinees of one grade, page by page as the server hands them
// out (the server keeps the position), search, adding one examinee, deleting
// one examinee or one school, emptying the grade (asked first), the roster
// import and the export of the whole roster to a workbook.

#include "session/appcontext.h"

#include <QDialog>
#include <QStringList>

class PagingBar;
class RosterModel;
class WindowConnection;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTreeWidget;

class TFormStudentMan : public QDialog
{
    Q_OBJECT

public:
    enum Column { NumberColumn = 0, NameColumn, SchoolColumn, ClassColumn, TrackColumn, ColumnCount };

    TFormStudentMan(AppContext &context, QWidget *parent = nullptr);

    QTreeWidget *gradeList() const { return m_grades; }
    QTableView *grid() const { return m_grid; }
    RosterModel *model() const { return m_model; }
    QLabel *footer() const { return m_footer; }
    PagingBar *pagingBar() const { return m_paging; }
    QLineEdit *searchEdit() const { return m_search; }
    QCheckBox *schoolBox() const { return m_bySchool; }
    QCheckBox *addOneBox() const { return m_addOne; }
    QGroupBox *addGroup() const { return m_addGroup; }
    QLineEdit *numberEdit() const { return m_number; }
    QLineEdit *nameEdit() const { return m_name; }
    QLineEdit *classEdit() const { return m_class; }
    QLineEdit *schoolEdit() const { return m_school; }
    QComboBox *trackBox() const { return m_track; }
    QPushButton *button(const QString &caption) const;
    QString grade() const;

    // The actions of the buttons, callable by tests as the clicks are.
    void selectGrade(const QString &grade);
    void requestFirstPage();
    void search();
    void addOne();
    void deleteStudent();
    void deleteSchool();
    void emptyGrade();
    void exportAll();
    void openImport();
    void CiaBuffer1ReceivedStudentGuanli(const QByteArray &frame);

private:
    void gradeChanged();
    void page(const QString &word);
    void showPage(const QByteArray &frame);
    void exportRoster(const QByteArray &stream);
    void rowClicked(int row);
    void toggleAddGroup(bool shown);
    void setGradeButtons(bool enabled);
    void message(const QString &text);
    void warn(const QString &text);
    bool send(const QStringList &fields);

    AppContext &m_context;
    WindowConnection *m_connection;
    QTreeWidget *m_grades;
    RosterModel *m_model;
    QTableView *m_grid;
    QLabel *m_footer;
    PagingBar *m_paging;
    QLineEdit *m_search;
    QCheckBox *m_bySchool;
    QCheckBox *m_addOne;
    QGroupBox *m_addGroup;
    QLineEdit *m_number;
    QLineEdit *m_name;
    QLineEdit *m_class;
    QLineEdit *m_school;
    QComboBox *m_track;
    QList<QPushButton *> m_buttons;
    QPushButton *m_import;
    QPushButton *m_empty;
    QPushButton *m_export;
    QString m_exportPath; // xfileName: the path the user chose
};
