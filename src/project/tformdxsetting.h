#pragma once
// 多选题部分正确得分设定: the scores of the partial combinations of one
// multiple-choice question. OK keeps the rows whose score is not zero; a row
// above the question's score takes the focus and the dialog stays open.

#include <QDialog>
#include <QString>

class EditGrid;

class TFormDxSetting : public QDialog
{
    Q_OBJECT

public:
    TFormDxSetting(const QString &partial, double maxScore, QWidget *parent = nullptr);

    EditGrid *grid() const { return m_grid; }
    QString result() const { return m_result; }
    void confirm();

    static constexpr int LettersColumn = 0;
    static constexpr int ScoreColumn = 1;

private:
    EditGrid *m_grid;
    double m_maxScore;
    QString m_result;
};
