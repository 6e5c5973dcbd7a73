#pragma once
// 总成绩参数设置: the pass lines of a project's totals, by count or by score,
// for both streams; the server builds the pass-line rate file; a third page
// asks for the lines some schools would need. Rules in passlinerules.

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class WindowConnection;
struct AppContext;

class TFrmSxlSetting : public QDialog
{
    Q_OBJECT

public:
    TFrmSxlSetting(AppContext &context, const QString &project, QWidget *parent = nullptr);

    QString xm;

    QTabWidget *pages() const { return m_pages; }
    // 理科一本 二本 三本, 文科一本 二本 三本.
    const QList<QLineEdit *> &countEdits() const { return m_counts; }
    const QList<QLineEdit *> &scoreEdits() const { return m_scores; }
    QPushButton *countButton() const { return m_countButton; }
    QPushButton *scoreButton() const { return m_scoreButton; }
    QComboBox *streamCombo() const { return m_stream; }
    QTreeWidget *schoolTree() const { return m_schools; }
    const QList<QLineEdit *> &schoolCounts() const { return m_schoolCounts; }
    QPushButton *schoolListButton() const { return m_schoolListButton; }
    QPushButton *linesButton() const { return m_linesButton; }
    QPlainTextEdit *linesMemo() const { return m_memo; }

    void settingsReply(const QString &reply);
    void schoolReply(const QString &reply);

private:
    QLineEdit *integerEdit();
    void save(bool byScore);
    void askLines();
    void bindSettings();
    void bindSchools();
    void message(const QString &text);

    AppContext &m_context;
    WindowConnection *m_connection;
    QTabWidget *m_pages;
    QList<QLineEdit *> m_counts, m_scores, m_schoolCounts;
    QPushButton *m_countButton, *m_scoreButton, *m_schoolListButton, *m_linesButton;
    QComboBox *m_stream;
    QTreeWidget *m_schools;
    QPlainTextEdit *m_memo;
};
