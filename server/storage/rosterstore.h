#pragma once
// Rosters: the examinees of each grade (exam number, name, school, class,
// track, room, seat, elective classes) and the teacher rosters imported from
// workbooks. The exam model's answer sheets name their examinee by grade and
// exam number.

#include "server/storage/storearea.h"

#include <QList>
#include <QString>

#include <optional>

namespace moheng::server {

struct Examinee
{
    QString grade;
    QString examNumber; // unique within the grade
    QString name;
    QString school;
    QString className;
    // 0 none, 1 science, 2 liberal arts, 3 to 22 the twenty combinations of
    // three elective subjects; kept as the number the roster windows send.
    int track = 0;
    QString room;
    QString seat;
    // The elective classes the examinee attends, as the roster gave them.
    QString electives;

    bool operator==(const Examinee &) const = default;
};

class RosterStore : public virtual StoreArea
{
public:
    // Adds examinees, all or none. Duplicate when an exam number is already
    // in its grade or repeats within the list; *duplicateExamNumber then
    // names the first one found.
    virtual AddResult addExaminees(const QList<Examinee> &examinees, QString *duplicateExamNumber = nullptr)
        = 0;
    virtual std::optional<int> examineeCount(const QString &grade) = 0;
    // One page of a grade's examinees in exam-number order.
    virtual std::optional<QList<Examinee>> examinees(const QString &grade, int offset, int limit) = 0;
    // Empty optional on failure; an empty inner optional when there is no
    // such examinee.
    virtual std::optional<std::optional<Examinee>> examinee(const QString &grade, const QString &examNumber)
        = 0;
};

} // namespace moheng::server
