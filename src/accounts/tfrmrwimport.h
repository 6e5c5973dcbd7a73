#pragma once
// 导入阅卷任务到项目: reads marking tasks from a workbook (the five headers
// found by name in row 1, in any column), shows them for correction, and
// saves them to the project the task window hands over. The server adds the
// rows' tasks and changes those it has already; no task is removed by an
// import (of its subject or another). The rules are in taskrules.

#include "formats/workbook/workbookdata.h"
#include "session/appcontext.h"

#include <QDialog>

class EditGrid;
class WindowConnection;
class QComboBox;

class TFrmrwimport : public QDialog
{
    Q_OBJECT

public:
    TFrmrwimport(AppContext &context, const QString &project, QWidget *parent = nullptr);

    EditGrid *grid() const { return m_grid; }
    QComboBox *sheetChooser() const { return m_sheets; }

    void openTable();
    // Opens the workbook at path (what 打开任务表 does after its dialog).
    void openTableFile(const QString &path);
    void downloadSample();
    void import();
    void ProcessCommand(const QString &reply);

private:
    void showSheet(int index, bool tellMissingHeaders);
    void showMessage(const QString &text);

    AppContext &m_context;
    QString m_project;
    WindowConnection *m_connection = nullptr;
    EditGrid *m_grid;
    QComboBox *m_sheets;
    moheng::workbook::WorkbookData m_book;
};
