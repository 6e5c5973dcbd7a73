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

// Which examinees of a grade a list shows: all of them (empty text), those
// whose exam number or name contains the text, or those whose school does.
struct ExamineeFilter
{
    QString text;
    bool bySchool = false;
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

    // The examinee list of the examinee window, in exam-number order.
    virtual std::optional<int> matchingExamineeCount(const QString &grade, const ExamineeFilter &filter) = 0;
    virtual std::optional<QList<Examinee>> matchingExaminees(
        const QString &grade, const ExamineeFilter &filter, int offset, int limit)
        = 0;
    // How many examinees went (0 when there was none such); empty on failure.
    virtual std::optional<int> deleteExaminee(const QString &grade, const QString &examNumber) = 0;
    virtual std::optional<int> deleteSchoolExaminees(const QString &grade, const QString &school) = 0;
    virtual std::optional<int> deleteGradeExaminees(const QString &grade) = 0;
};

} // namespace moheng::server
