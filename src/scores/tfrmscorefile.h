#pragma once
// 成绩文件: any logged-in user downloads the score files the server holds
// for a project. The list and the download chain are ScoreFileList's.

#include <QDialog>

class QComboBox;
class QListWidget;
class QPushButton;
class ScoreFileList;
class WindowConnection;
struct AppContext;

class TFrmScoreFile : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmScoreFile(AppContext &context, QWidget *parent = nullptr);

    QComboBox *projectCombo() const { return m_xm; }
    QListWidget *fileList() const { return m_files; }
    QPushButton *downloadButton() const { return m_download; }
    QPushButton *allButton() const { return m_all; }
    ScoreFileList &files() const { return *m_fileList; }

    void ProcessCommand(const QString &reply);
    void frameReceived(const QByteArray &frame);

private:
    void request(const QStringList &fields);

    AppContext &m_context;
    WindowConnection *m_connection;
    QString ReturnStr;
    QString sel_xm;
    QComboBox *m_xm;
    QListWidget *m_files;
    ScoreFileList *m_fileList;
    QPushButton *m_all;
    QPushButton *m_none;
    QPushButton *m_download;
    bool m_filling = false;
};
