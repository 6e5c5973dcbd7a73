#pragma once
// 选择答案设定 for a single-choice ("danxuan") block: one row per question,
// its answer letter and score. OK writes the key into key(); the question-
// group window stores it in the block record.

#include "project/answerkeyrows.h"

#include <QDialog>

class EditGrid;

class TFormXzSetting : public QDialog
{
    Q_OBJECT

public:
    TFormXzSetting(int questions, int options, int firstQuestion, int sequence, const QString &key,
        QWidget *parent = nullptr);

    EditGrid *grid() const { return m_grid; }
    const moheng::AnswerKeyRows &rows() const { return m_rows; }
    QString key() const { return m_key; }
    void confirm();

    static constexpr int QuestionColumn = 0;
    static constexpr int AnswerColumn = 1;
    static constexpr int ScoreColumn = 2;

private:
    void cellChanged(int row, int column);
    void showRows();

    moheng::AnswerKeyRows m_rows;
    EditGrid *m_grid;
    QString m_key;
};
