#pragma once
// Everything the server keeps lives behind this interface. The SQLite
// implementation is the first; a PostgreSQL one can follow without touching
// the handlers. Each area of requests adds its own section of methods.
//
// Failures are never reported as success: a method returns false or an empty
// optional when the store could not do what was asked, and lastError() says
// why (for the log).

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QStringList>

#include <optional>

namespace moheng::server {

// Rights of an account. Markers only mark; managers administer projects;
// the administrator account "admin" also sets the server's own parameters.
enum class Role { Marker = 0, Manager = 1, Administrator = 2 };

struct Account
{
    QString name;
    Role role = Role::Marker;
    QString passwordHash; // see passwordhash.h
    QDateTime createdAt;
};

struct HostedServer
{
    qint64 number = 0;
    QString domain;
    QString school;
    QDate createdOn;
};

enum class AddResult { Added, Duplicate, Failed };

// Marking: a question group of a project's subject, known to markers by its
// page key. Scores are decimal texts; subQuestions is the group's record text
// "<NAME:MAX>..." (empty for whole-score marking).
struct MarkingGroup
{
    qint64 id = 0;
    QString project;
    QString subject;
    QString name;
    QString pageKey;
    QString maxScore;
    QString step;          // score step, "0" for none
    QString smartSubmit;   // "T" allowed, "F" forbidden
    QString subQuestions;
    QString blockHeights;  // "(300)(200)" or empty
    bool doubleMarking = false;
    double arbitrationGap = 0; // double marking: scores further apart go to arbitration
};

// A paper handed to a marker: the pass it is marked in (1, 2, or 3 for
// arbitration) and, for arbitration, the first two marks.
struct PaperHandout
{
    qint64 paperId = 0;
    int pass = 1;
    QByteArray image;
    QString firstMarker, firstScore, secondMarker, secondScore;
};

struct MarkingCounters
{
    int all = 0;     // papers in the group
    int own = 0;     // papers this marker may mark
    int marked = 0;  // marks this marker gave
    double average = 0;
};

enum class ReviewMove { First, Previous, Next, Last, Current };

// One of the marker's own marks, walked in the order they were given.
struct ReviewedMark
{
    qint64 markId = 0;
    QString score;
    QString annotations;
    QByteArray image;
    int count = 0;    // marks in the walk
    int position = 0; // 1-based
};

enum class ReviewEdge { Mark, Head, End };
struct ReviewStep
{
    ReviewEdge edge = ReviewEdge::Mark;
    ReviewedMark mark;
};

struct ScoreRange
{
    double low = 0;
    double high = 0;
};

// Exceptional: the paper had been reported exceptional, so the score closed
// the report and was not stored as a mark.
enum class SaveMarkResult { Saved, NoPaper, Exceptional, Failed };

// A paper a marker reported as exceptional, for the exceptional-paper list.
struct ExceptionalPaper
{
    QString groupName;
    QString pageKey;
    int number = 0;
    int pass = 1;
    QString marker;
    QString reportedAt; // ISO 8601, UTC
};

// A group to set up with its papers (one image per examinee, in examinee
// order), its markers and its arbitrators.
struct MarkingGroupSeed
{
    MarkingGroup group;
    QList<QByteArray> paperImages;
    QStringList markers;
    QStringList arbitrators;
};

// A paper whose final score (the arbitration mark, else the average of its
// marks) reached the excellent-paper level of its subject.
struct GoodPaper
{
    QString groupName;
    int number = 0;
    QByteArray image;
};

// The server-wide name lists that projects take their grade and subjects
// from, and the streams a subject can belong to.
enum class NameList { Grades, Subjects, Streams };

// One examination project as the project window edits it; the subjects are
// the names each followed by ";".
struct ProjectRecord
{
    QString id;
    QString name;
    QString grade;
    QString subjects;
    QString state;
};

// An account as the account window lists it. title is the role shown to
// people ("管理员", "普通教师", ...); role is what the server grants.
struct TeacherRecord
{
    QString name;
    QString fullName;
    QString title;
    QString subject;
    QString school;
    QString grade;
    Role role = Role::Marker;
};

// Server switches per target (option number 1 to 7 -> checked). Only the
// switches that were saved are stored; the rest keep their initial values.
using ServerOptionValues = QMap<int, bool>;

class Storage
{
public:
    virtual ~Storage() = default;

    virtual QString lastError() const = 0;

    // Accounts.
    // The account of that exact name (names are case-sensitive); empty when
    // there is none or the store failed.
    virtual std::optional<Account> findAccount(const QString &name) = 0;
    // Duplicate when the name is taken.
    virtual AddResult addAccount(const Account &account) = 0;
    virtual bool setPasswordHash(const QString &name, const QString &passwordHash) = 0;

    // Server settings (key -> text). Never holds a password in clear.
    virtual std::optional<QString> setting(const QString &key) = 0;
    virtual bool setSetting(const QString &key, const QString &value) = 0;

    // Server parameters, per target ("test" or a hosted server's host name).
    virtual std::optional<ServerOptionValues> serverOptions(const QString &target) = 0;
    virtual bool saveServerOptions(const QString &target, const ServerOptionValues &values) = 0;
    // Forgets every saved switch of every target.
    virtual bool clearServerOptions() = 0;

    // Hosted marking servers. Domains are unique without regard to case.
    virtual std::optional<QList<HostedServer>> hostedServers() = 0;
    virtual AddResult addHostedServer(const QString &domain, const QString &school, QDate createdOn) = 0;

    // Administration lists. Each list keeps the order it was saved in; a
    // replace lands whole or not at all.
    virtual std::optional<QStringList> nameList(NameList list) = 0;
    virtual bool replaceNameList(NameList list, const QStringList &names) = 0;
    // The streams of one subject, in the order saved.
    virtual std::optional<QStringList> subjectStreams(const QString &subject) = 0;
    virtual bool replaceSubjectStreams(const QString &subject, const QStringList &streams) = 0;
    virtual std::optional<QList<ProjectRecord>> projects() = 0;
    virtual bool replaceProjects(const QList<ProjectRecord> &projects) = 0;

    // Marking. A hold says which paper a connection has been shown and not
    // yet marked; connections are named by the server's connection ids. The
    // same connection gets the same paper again, and a score applies to that
    // paper only. When the connection closes, or the server stops, the paper
    // waits a grace period for its marker (a reconnecting marker gets it back
    // first) and then returns to the pool.
    virtual std::optional<QList<MarkingGroup>> markingGroupsFor(const QString &marker) = 0;
    // The group with that page key in that project and subject that the
    // marker is assigned to (as marker or arbitrator).
    virtual std::optional<MarkingGroup> assignedGroup(const QString &marker, const QString &project,
                                                      const QString &subject, const QString &pageKey) = 0;
    // The paper this connection holds, else one of the marker's papers that
    // wait for him, else a new one from the pool. An empty inner optional:
    // nothing left for this marker; an empty outer one: failure.
    virtual std::optional<std::optional<PaperHandout>> nextPaper(const MarkingGroup &group, const QString &marker,
                                                                 quint64 connection) = 0;
    // Stores the mark for the paper this connection holds and releases the
    // hold, in one transaction. scoreValue is the total used for averages and
    // ranges.
    virtual SaveMarkResult saveMark(const MarkingGroup &group, const QString &marker, quint64 connection,
                                    const QString &score, double scoreValue, const QString &annotations) = 0;
    virtual std::optional<MarkingCounters> markingCounters(const MarkingGroup &group, const QString &marker) = 0;
    // Moves the marker's review position and returns the mark there; range
    // limits the walk to marks whose total lies within it.
    virtual std::optional<ReviewStep> review(const MarkingGroup &group, const QString &marker, ReviewMove move,
                                             const std::optional<ScoreRange> &range) = 0;
    // Replaces the score of the mark at the review position.
    virtual SaveMarkResult rescore(const MarkingGroup &group, const QString &marker, const QString &score,
                                   double scoreValue, const QString &annotations,
                                   const std::optional<ScoreRange> &range) = 0;
    // Records the paper this connection holds in that subject as exceptional,
    // once per paper and marker. The paper leaves marking in that pass until
    // the exceptional papers are handled; the score the workstation sends
    // right after the report is not a mark (see saveMark).
    virtual SaveMarkResult recordException(const QString &marker, quint64 connection, const QString &project,
                                           const QString &subject) = 0;
    // The exceptional papers of a subject, in group and paper order.
    virtual std::optional<QList<ExceptionalPaper>> exceptionalPapers(const QString &project,
                                                                     const QString &subject) = 0;
    // Papers of the subject whose final score is at least lowest.
    virtual std::optional<QList<GoodPaper>> goodPapers(const QString &project, const QString &subject,
                                                       double lowest) = 0;
    // Demo and test set-up: a group with its papers and its markers.
    virtual bool addMarkingGroup(MarkingGroup &group, const QList<QByteArray> &paperImages,
                                 const QStringList &markers, const QStringList &arbitrators) = 0;
    // The same for several groups in one transaction (ids are filled in).
    virtual bool addMarkingGroups(QList<MarkingGroupSeed> &seeds) = 0;
    // Papers of the group that still need a mark this marker could give but
    // that other markers hold right now or that wait for them: what he
    // misses when nothing is left for him.
    virtual std::optional<int> papersHeldByOthers(const MarkingGroup &group, const QString &marker) = 0;
    // The connection closed: its papers wait graceSeconds for their marker.
    virtual bool holdsWait(quint64 connection, int graceSeconds) = 0;
    // The server starts: every held paper waits graceSeconds for its marker
    // (connection ids start again, so no hold belongs to a connection).
    virtual bool allHoldsWait(int graceSeconds) = 0;
    // Gives the marker's held papers, in every group, back to the pool at
    // once (his account is gone).
    virtual bool releaseHolds(const QString &marker) = 0;

    // The account list. search empty: every account; otherwise the accounts
    // whose login or full name contains it. Ordered by login.
    virtual std::optional<int> teacherCount(const QString &search) = 0;
    virtual std::optional<QList<TeacherRecord>> teachers(const QString &search, int offset, int limit) = 0;
    // Duplicate when the login is taken.
    virtual AddResult addTeacher(const TeacherRecord &teacher, const QString &passwordHash) = 0;
    // False when there is no such account.
    virtual bool setTeacherTitle(const QString &name, const QString &title, Role role) = 0;
    virtual bool deleteAccount(const QString &name) = 0;
    // Deletes every account with that role; how many went, empty on failure.
    virtual std::optional<int> deleteAccountsWithRole(Role role) = 0;
    virtual std::optional<QStringList> accountNamesWithRole(Role role) = 0;
    // Sets several password hashes in one transaction (name -> hash).
    virtual bool setPasswordHashes(const QList<QPair<QString, QString>> &hashes) = 0;

    // Gives back what the store holds while idle (connections, journal space).
    virtual bool releaseIdleResources() = 0;

    // Group commit: between beginBatch and commitBatch every change joins one
    // transaction that reaches the disk once, at commitBatch (a method's own
    // transaction becomes a savepoint inside it and still lands whole or not
    // at all). The server opens a batch for the requests that arrive
    // together and answers them once it is committed, so many scores share
    // one wait for the disk. False when the batch could not be opened or
    // committed; a failed commit loses the whole batch.
    virtual bool beginBatch() = 0;
    virtual bool commitBatch() = 0;
};

} // namespace moheng::server
