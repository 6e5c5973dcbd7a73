#pragma once
// The markers of one question group, grouped by school: one group row per
// school with "已完成数量:N" (the sum of its markers' counts), the markers
// under it. Used by both progress windows; the project window shows the
// speed column as well.

#include "monitor/progressmodel.h"

#include <QTreeWidget>

class MarkerGrid : public QTreeWidget
{
    Q_OBJECT

public:
    enum Column { MarkerColumn = 0, CountColumn, AverageColumn, SpeedColumn };

    MarkerGrid(bool showSpeed, QWidget *parent = nullptr);

    void showMarkers(const QList<moheng::monitor::MarkerRecord> &markers);
    // The marker rows as "MARKER|COUNT|AVERAGE[|SPEED]|SCHOOL", in order.
    QStringList rowTexts() const;
    bool hasMarker(const QString &marker, const QString &school) const;

private:
    bool m_showSpeed;
};

// Assigned markers who have not started: "未开始阅卷教师", grouped by school.
class NotStartedGrid : public QTreeWidget
{
    Q_OBJECT

public:
    explicit NotStartedGrid(QWidget *parent = nullptr);
    void showMarkers(const QList<moheng::monitor::AssignedRecord> &markers, const MarkerGrid &started);
    QStringList accounts() const;
};
