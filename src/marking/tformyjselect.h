#pragma once
// 阅卷选择: the marker picks a project, a subject and a question group from
// the tree of everything the user may mark, and opens the workstation.

#include "marking/markingtree.h"
#include "session/appcontext.h"
#include "ui/replyrouter.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QPushButton;
class TFormYueJuan;
class WindowConnection;

class TFormYjSelect : public QDialog
{
    Q_OBJECT

public:
    TFormYjSelect(AppContext &context, QWidget *parent = nullptr);
    ~TFormYjSelect() override;

    // The main menu hides 进度查询.
    void hideProgressButton();

    QString ReturnStr;
    QString tmp_tizu_buchang = QStringLiteral("0");
    QString tmp_tizu_zntj = QStringLiteral("T");

    QString GetMaxScore() const;
    QString GetTizuPage() const;
    void GetBuchang();

    // Called with the workstation after its fields are filled and before it is
    // shown (tests drive it from here); it is shown modally when unset.
    std::function<void(TFormYueJuan *)> runWorkstation;

private:
    void loadTree(const QString &tree);
    void projectChanged();
    void subjectChanged();
    void selectLastChoice();
    void startMarking();
    void showProgress();
    void fillGroups(const QString &project, const QString &subject);

    AppContext &m_context;
    WindowConnection *m_connection = nullptr;
    ReplyRouter m_replies;
    moheng::marking::MarkingTree m_tree;
    QComboBox *xm_cmb = nullptr;
    QComboBox *SUBJECT_CMB = nullptr;
    QComboBox *TIZU_CMB = nullptr;
    QPushButton *m_startButton = nullptr;
    QPushButton *m_progressButton = nullptr;
    bool m_filling = false;
};
