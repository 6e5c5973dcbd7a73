#pragma once
// 多选答案设定 for a multiple-choice ("duoxuan") block: per question the
// checked letters, the score and the partial credit (edited in
// 多选题部分正确得分设定), and with "关联选做" one key per question of an
// optional-question group, chosen on the sheet by its scanned mark. It asks
// the server for the optional-question groups when shown.

#include "project/answerkeyrows.h"

#include <QDialog>

class EditGrid;
class QCheckBox;
class QComboBox;
class QPushButton;
class WindowConnection;
struct AppContext;

class TFormDxSet : public QDialog
{
    Q_OBJECT

public:
    TFormDxSet(AppContext &context, int questions, int options, int firstQuestion, int sequence,
        const QString &key, const QString &linked, const QString &project, const QString &subject,
        QWidget *parent = nullptr);

    EditGrid *grid() const { return m_grid; }
    QCheckBox *linkedBox() const { return m_linkedBox; }
    QComboBox *groupChooser() const { return m_group; }
    QComboBox *questionChooser() const { return m_question; }
    QPushButton *saveLinkButton() const { return m_saveLink; }
    const moheng::AnswerKeyRows &rows() const { return m_rows; }
    QString key() const { return m_key; }
    QString linked() const { return m_linked; }
    void confirm();
    // Opens 多选题部分正确得分设定 for row (as a double-click on its cell does).
    void editPartial(int row);

    void ProcessCommand(const QString &reply);

    static constexpr int QuestionColumn = 0;
    static constexpr int AnswerColumn = 1;
    static constexpr int ScoreColumn = 2;
    static constexpr int PartialColumn = 3;

private:
    void cellChanged(int row, int column);
    void showRows();
    void groupChosen();
    void questionChosen();
    void saveLink();
    void setLinkedShown(bool shown);

    AppContext &m_context;
    moheng::AnswerKeyRows m_rows;
    moheng::LinkedKeys m_links;
    QString m_storedLinked;
    EditGrid *m_grid;
    QCheckBox *m_linkedBox;
    QComboBox *m_group;
    QComboBox *m_question;
    QPushButton *m_saveLink;
    WindowConnection *m_connection;
    QString m_key;
    QString m_linked;
};
