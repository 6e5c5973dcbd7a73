#pragma once
// 用户管理: the marking accounts page by page (the server keeps the position),
// search, adding one account, role changes, deletes, password settings and
// the account spreadsheet made by the server. The account "admin" is never
// deleted, demoted or reset from here: no such request leaves the client.

#include "session/appcontext.h"
#include "ui/replyrouter.h"

#include <QDialog>
#include <QStringList>

class EditGrid;
class GridFooter;
class PagingBar;
class WindowConnection;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QToolButton;

// The password new and reset accounts get, shown in messages. Replies do not
// carry it, so the client names the server's factory default.
inline constexpr const char *DefaultPasswordSetting = "907718";

class TFormUserManage : public QDialog
{
    Q_OBJECT

public:
    enum Column {
        LoginColumn = 0,
        RoleColumn,
        NameColumn,
        SubjectColumn,
        SchoolColumn,
        GradeColumn,
        ColumnCount
    };

    TFormUserManage(AppContext &context, QWidget *parent = nullptr);

    static const QStringList &roleTitles();

    EditGrid *grid() const { return m_grid; }
    GridFooter *footer() const { return m_footer; }
    PagingBar *pagingBar() const { return m_paging; }
    QCheckBox *addOneBox() const { return m_addOne; }
    QGroupBox *addGroup() const { return m_addGroup; }
    QLineEdit *loginEdit() const { return m_login; }
    QLineEdit *fullNameEdit() const { return m_fullName; }
    QLineEdit *subjectEdit() const { return m_subject; }
    QLineEdit *schoolEdit() const { return m_school; }
    QLineEdit *gradeEdit() const { return m_grade; }
    QPushButton *addButton() const { return m_add; }
    QLineEdit *passwordEdit() const { return m_password; }
    QToolButton *passwordButton() const { return m_passwordButton; }
    QLineEdit *searchEdit() const { return m_search; }
    QLineEdit *exportGradeEdit() const { return m_exportGrade; }
    // The button of the bars with this caption, as a user finds it (tests).
    QPushButton *button(const QString &caption) const;

    // The actions of the buttons, callable by tests as the clicks are.
    void requestList(const QStringList &fields);
    void search();
    void addOne();
    void deleteSelected();
    void deleteNonAdministrators();
    void resetPassword();
    void setCustomPassword();
    void setRandomPasswords();
    void exportAccounts();
    void openImport();
    void ProcessFrame(const QByteArray &frame);

private:
    void ProcessCommand(const QString &text);
    void buildReplies();
    void loadList(const QString &text);
    void roleChanged(int row, int column);
    void toggleAddGroup(bool shown);
    void message(const QString &text);
    QString focusedLogin() const;
    bool send(const QStringList &fields);

    AppContext &m_context;
    WindowConnection *m_connection;
    EditGrid *m_grid;
    GridFooter *m_footer;
    PagingBar *m_paging;
    QCheckBox *m_addOne;
    QGroupBox *m_addGroup;
    QLineEdit *m_login;
    QLineEdit *m_fullName;
    QLineEdit *m_subject;
    QLineEdit *m_school;
    QLineEdit *m_grade;
    QPushButton *m_add;
    QLineEdit *m_password;
    QToolButton *m_passwordButton;
    QLineEdit *m_search;
    QLineEdit *m_exportGrade;
    QList<QPushButton *> m_buttons;
    QString m_exportPath;
    bool m_loading = false;
    ReplyRouter m_replies;
};
