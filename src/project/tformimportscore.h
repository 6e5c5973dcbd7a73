#pragma once
// 导入客观题答案: reads the answers and scores of all objective questions
// from a workbook and writes them into the answer keys of the objective
// blocks on the page shown in 题组管理. It works on that page's view and does
// not talk to the server; the keys reach it when the page is saved. The
// rules are in answerimport.

#include "project/answerimport.h"

#include <QDialog>

class EditGrid;
class TImageV;
struct AppContext;

class TFormImportScore : public QDialog
{
    Q_OBJECT

public:
    TFormImportScore(AppContext &context, TImageV *view, QWidget *parent = nullptr);

    EditGrid *grid() const { return m_grid; }
    void openAnswers();
    void downloadSample();
    void import();

private:
    void showMessage(const QString &text);

    AppContext &m_context;
    TImageV *m_view;
    EditGrid *m_grid;
    QList<moheng::KeyRow> m_rows;
};
