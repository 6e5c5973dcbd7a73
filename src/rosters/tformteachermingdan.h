#pragma once
// 导入教师名单: marking accounts created in bulk, read from a workbook or
// generated as a numbered series, edited in the grid, checked, and uploaded
// (the server creates them all or none and names a refused login).

#include "rosters/rosterimportwindow.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QSpinBox;

class TFormTeacherMingDan : public RosterImportWindow
{
    Q_OBJECT

public:
    explicit TFormTeacherMingDan(AppContext &context, QWidget *parent = nullptr);

    QCheckBox *generatorBox() const { return m_generator; }
    QGroupBox *generatorGroup() const { return m_group; }
    QLineEdit *nameEdit() const { return m_name; }
    QLineEdit *prefixEdit() const { return m_prefix; }
    QLineEdit *middleEdit() const { return m_middle; }
    QSpinBox *countBox() const { return m_count; }
    QLineEdit *subjectEdit() const { return m_subject; }
    QLineEdit *schoolEdit() const { return m_school; }
    QLineEdit *gradeEdit() const { return m_grade; }

    void openList();
    void upload();
    void generate();
    void reset();
    void downloadSample();
    void ProcessCommand(const QString &text);

protected:
    void sheetPicked(int index) override;

private:
    void toggleGenerator(bool shown);

    QCheckBox *m_generator;
    QGroupBox *m_group;
    QLineEdit *m_name;
    QLineEdit *m_prefix;
    QLineEdit *m_middle;
    QSpinBox *m_count;
    QLineEdit *m_subject;
    QLineEdit *m_school;
    QLineEdit *m_grade;
};
