#pragma once
// 导入考生名单: an examinee roster of one grade read from a workbook into the
// grid, exam numbers and names corrected there, every row checked, and the
// whole roster uploaded for the grade (stored by the server all or none).
// Also writes the sample workbook.

#include "rosters/rosterimportwindow.h"

class TFormMingDan : public RosterImportWindow
{
    Q_OBJECT

public:
    TFormMingDan(AppContext &context, const QString &gradeName, QWidget *parent = nullptr);

    QString gradeName() const { return m_gradeName; }

    // The actions of the buttons, callable by tests as the clicks are.
    void openRoster();
    void upload();
    void downloadSample();
    void ProcessCommand(const QString &text);

protected:
    void sheetPicked(int index) override;

private:
    QString m_gradeName;
};
