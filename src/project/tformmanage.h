#pragma once
// 题组管理: the template page of one project and subject, on which the
// administrator draws question groups and their sub-regions, gives each group
// its settings (题组设定), marks objective blocks as multiple-choice, and saves
// the page back to the server. Also the door to the answer import, the
// subject distribution, the optional-mark repair and the marking quantities.
//
// The page's rules live in TemplatePage; this window wires the view and the
// buttons to them.

#include "project/templatepage.h"
#include "ui/tfmform.h"

#include <QString>

class QComboBox;
class QPushButton;
class TImageV;
class WindowConnection;
class WindowRegistry;
struct AppContext;

class TFormManage : public TfmForm
{
    Q_OBJECT

public:
    // children opens the windows behind the four buttons by class name
    // (nullptr: each opens as an empty window with its caption).
    TFormManage(AppContext &context, const WindowRegistry *children = nullptr, QWidget *parent = nullptr);

    static constexpr int SavePauseMs = 300;

    TImageV *view() const { return m_view; }
    const moheng::TemplatePage &page() const { return m_page; }
    QComboBox *projectChooser() const { return m_project; }
    QComboBox *subjectChooser() const { return m_subject; }
    QPushButton *button(const QString &caption) const;

    void loadPage(moheng::PageSide side);
    void startGroup();
    void startSubRegion();
    void deleteSelected();
    void makeMultiChoice();
    void save();
    void openChild(const QString &className, const QString &caption);
    void importAnswers();

    void ProcessFrame(const QByteArray &frame);
    void ProcessCommand(const QString &text);

private:
    enum class Drawing { None, Group, SubRegion };

    void setEditing(bool loaded);
    void projectChosen();
    void subjectChosen(int index);
    void objectDrawn(int handle);
    void objectClicked(int handle);
    void objectDoubleClicked(int handle);
    void selectionChanged();
    void armBox(const QString &name);
    // Opens 题组设定 for the group box at handle; true when confirmed and the
    // record was kept.
    bool editGroup(int handle, bool fresh);
    // Opens the key dialog of the objective block at handle and writes the
    // keys into its record; true when confirmed and written.
    bool editKeys(int handle);
    void sendPage();
    void saveFailed(const QString &reason);
    void zoomBy(double factor);
    void showMessage(const QString &text);

    AppContext &m_context;
    const WindowRegistry *m_children;
    WindowConnection *m_connection;
    moheng::TemplatePage m_page;
    QString m_projectList;
    Drawing m_drawing = Drawing::None;
    int m_subjectIndex = -1;

    QComboBox *m_project;
    QComboBox *m_subject;
    TImageV *m_view;
    QPushButton *m_new;
    QPushButton *m_subRegion;
    QPushButton *m_delete;
    QPushButton *m_multi;
    QPushButton *m_save;
};
