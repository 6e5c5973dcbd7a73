#pragma once
// The paper of the quality-sampling windows: the answer image with its score
// drawn in red at the top left (the text object "score"), the four view
// tools, and below it the paper's score history (who gave which score when,
// changes and re-marks), so a chief examiner sees what happened to a paper
// before he changes it again.

#include "monitor/qualityrules.h"

#include <QWidget>

class QListWidget;
class QToolButton;
class TImageV;

class SamplingPaper : public QWidget
{
    Q_OBJECT

public:
    explicit SamplingPaper(bool panTool, QWidget *parent = nullptr);

    // Shows the paper of a frame; false (and the view blank) when its image
    // does not read.
    bool showPaper(const moheng::monitor::SampleFrame &frame);
    // No paper: objects removed, view blank, history emptied.
    void clearPaper();
    // A paper is shown: the view is not empty and holds the score object.
    bool hasPaper() const;
    QString input_score; // the score of the paper shown, empty when none

    void showHistory(const QList<moheng::monitor::HistoryEntry> &entries);
    QStringList historyLines() const;
    // The score merged into the picture, written as JPEG; the merge stays.
    bool saveJpeg(const QString &path);

    TImageV *view() const { return SjView; }
    QListWidget *history() const { return m_history; }

private:
    TImageV *SjView;
    QListWidget *m_history;
};
