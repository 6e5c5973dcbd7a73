#pragma once
// The SQLite store, through Qt SQL. The database runs in WAL mode with
// synchronous=FULL, so a write the server has answered is on disk and
// survives a crash. Every statement that carries outside values is prepared
// and bound; no value is ever pasted into SQL text.

#include "server/storage/demoseeding.h"
#include "server/storage/processstore.h"
#include "server/storage/sqldialect.h"
#include "server/storage/sqlitestatements.h"
#include "server/storage/walcheckpointer.h"
#include "server/storage/walsync.h"

#include <QHash>
#include <QSqlQuery>
#include <QVariantList>

class QSqlDriver;

#include <functional>
#include <memory>

namespace moheng::server {

// One database serves every area, and the demo set-up as well.
class SqliteStorage : public SeedableStorage, public ProcessStore
{
public:
    SqliteStorage();
    ~SqliteStorage() override;
    SqliteStorage(const SqliteStorage &) = delete;
    SqliteStorage &operator=(const SqliteStorage &) = delete;

    // Opens (creating it if missing) and migrates the database at location:
    // an SQLite file path, or a PostgreSQL URL (postgresql://user@host:port/
    // database, the database created beforehand). Both run the same code,
    // the SQL carried to PostgreSQL by the dialect (sqldialect.h).
    // False, with lastError(), when the database cannot be used or was
    // written by a newer server (a schema version this build does not know).
    bool open(const QString &location);
    SqlDialect dialect() const { return m_dialect; }
    // Opens a database the server has already opened and migrated, read
    // only, on the calling thread: work that reads much (the score files)
    // runs on a worker with its own connection, and write-ahead logging (or
    // PostgreSQL's snapshots) lets it read while the server commits. No
    // migration, no checkpoints.
    bool openForReading(const QString &location);
    // Connects to a PostgreSQL database the server has already opened, for
    // what the processes on it share (sqliteprocesses.cpp): no migration,
    // no lock. Its driver delivers the notifications the connection listens
    // for.
    bool openLink(const QString &location);
    QSqlDriver *driver() const;
    // Runs work inside one read transaction of such a connection, so every
    // query sees the same snapshot.
    bool readingOneSnapshot(const std::function<bool()> &work) { return inTransaction(work); }
    // Highest migration applied; 0 before open.
    int schemaVersion();

    QString lastError() const override { return m_lastError; }

    std::optional<Account> findAccount(const QString &name) override;
    AddResult addAccount(const Account &account) override;
    bool setPasswordHash(const QString &name, const QString &passwordHash) override;

    std::optional<QString> setting(const QString &key) override;
    bool setSetting(const QString &key, const QString &value) override;

    std::optional<ServerOptionValues> serverOptions(const QString &target) override;
    bool saveServerOptions(const QString &target, const ServerOptionValues &values) override;
    bool clearServerOptions() override;

    std::optional<QList<HostedServer>> hostedServers() override;
    AddResult addHostedServer(const QString &domain, const QString &school, QDate createdOn) override;

    std::optional<QStringList> nameList(NameList list) override;
    bool replaceNameList(NameList list, const QStringList &names) override;
    std::optional<QStringList> subjectStreams(const QString &subject) override;
    bool replaceSubjectStreams(const QString &subject, const QStringList &streams) override;
    std::optional<QList<ProjectRecord>> projects() override;
    bool replaceProjects(const QList<ProjectRecord> &projects) override;

    std::optional<QList<MarkingGroup>> markingGroupsFor(const QString &marker) override;
    std::optional<QList<MarkingGroup>> allMarkingGroups() override;
    std::optional<MarkingGroup> assignedGroup(const QString &marker, const QString &project, const QString &subject,
                                              const QString &pageKey) override;
    std::optional<std::optional<PaperHandout>> nextPaper(const MarkingGroup &group, const QString &marker,
                                                         quint64 connection) override;
    SaveMarkResult saveMark(const MarkingGroup &group, const QString &marker, quint64 connection,
                            const QString &score, double scoreValue, const QString &annotations) override;
    std::optional<MarkingCounters> markingCounters(const MarkingGroup &group, const QString &marker) override;
    std::optional<ReviewStep> review(const MarkingGroup &group, const QString &marker, ReviewMove move,
                                     const std::optional<ScoreRange> &range) override;
    SaveMarkResult rescore(const MarkingGroup &group, const QString &marker, const QString &score, double scoreValue,
                           const QString &annotations, const std::optional<ScoreRange> &range) override;
    SaveMarkResult recordException(const QString &marker, quint64 connection, const QString &project,
                                   const QString &subject) override;
    std::optional<QList<ExceptionalPaper>> exceptionalPapers(const QString &project, const QString &subject) override;
    std::optional<QList<GoodPaper>> goodPapers(const QString &project, const QString &subject, double lowest) override;
    bool addMarkingGroup(MarkingGroup &group, const QList<QByteArray> &paperImages, const QStringList &markers,
                         const QStringList &arbitrators) override;
    bool addMarkingGroups(QList<MarkingGroupSeed> &seeds) override;
    std::optional<int> papersHeldByOthers(const MarkingGroup &group, const QString &marker) override;
    bool holdsWait(quint64 connection, int graceSeconds) override;
    bool allHoldsWait(int graceSeconds) override;
    bool releaseHolds(const QString &marker) override;

    std::optional<int> teacherCount(const QString &search) override;
    std::optional<QList<TeacherRecord>> teachers(const QString &search, int offset, int limit) override;
    AddResult addTeacher(const TeacherRecord &teacher, const QString &passwordHash) override;
    bool setTeacherTitle(const QString &name, const QString &title, Role role) override;
    bool deleteAccount(const QString &name) override;
    std::optional<int> deleteAccountsWithRole(Role role) override;
    std::optional<QStringList> accountNamesWithRole(Role role) override;
    bool setPasswordHashes(const QList<QPair<QString, QString>> &hashes) override;

    AddResult addExaminees(const QList<Examinee> &examinees, QString *duplicateExamNumber = nullptr) override;
    std::optional<int> examineeCount(const QString &grade) override;
    std::optional<QList<Examinee>> examinees(const QString &grade, int offset, int limit) override;
    std::optional<std::optional<Examinee>> examinee(const QString &grade, const QString &examNumber) override;
    std::optional<int> matchingExamineeCount(const QString &grade, const ExamineeFilter &filter) override;
    std::optional<QList<Examinee>> matchingExaminees(
        const QString &grade, const ExamineeFilter &filter, int offset, int limit) override;
    std::optional<int> deleteExaminee(const QString &grade, const QString &examNumber) override;
    std::optional<int> deleteSchoolExaminees(const QString &grade, const QString &school) override;
    std::optional<int> deleteGradeExaminees(const QString &grade) override;
    AddResult addTeachers(const QList<QPair<TeacherRecord, QString>> &teachers, QString *takenName = nullptr) override;

    std::optional<QStringList> markerNames(const MarkerPlace &filter) override;
    std::optional<QList<MarkerPlace>> markerPlaces() override;
    std::optional<QStringList> groupMarkers(const QString &project, const QString &subject, const QString &group) override;
    MarkerListChange replaceGroupMarkers(const QString &project, const QString &subject, const QString &group,
                                         const QStringList &markers) override;
    std::optional<QList<MarkingTask>> tasks(const QString &project) override;
    TaskChange saveTasks(const QString &project, const QList<MarkingTask> &tasks) override;
    TaskChange resetTasks(const QString &project, const QString &subject) override;
    std::optional<QList<GroupTaskFigures>> taskCheck(const QString &project) override;
    std::optional<QList<GroupMarkerDetail>> groupMarkerDetails(
        const QString &project, const QString &subject, const QString &group) override;
    std::optional<QStringList> subjectMarkers(const QString &project, const QString &subject) override;
    MarkerListChange replaceSubjectMarkers(
        const QString &project, const QString &subject, const QStringList &markers) override;
    std::optional<QList<GroupQuantity>> groupQuantities(const QString &project, const QString &subject) override;
    TaskChange saveGroupQuantities(
        const QString &project, const QString &subject, const QList<QPair<QString, int>> &quantities) override;
    AddResult addGroupAccounts(const QList<QPair<TeacherRecord, QString>> &accounts, const QString &project,
        const QString &subject, const QString &group, QString *takenName) override;
    std::optional<ProjectProgress> projectProgress(const QString &project, const QString &subject) override;
    std::optional<std::optional<qint64>> groupId(
        const QString &project, const QString &subject, const QString &pageKey) override;
    std::optional<QList<MarkerFigures>> markerFigures(qint64 groupId) override;
    std::optional<QList<AssignedMarker>> notStartedMarkers(qint64 groupId) override;
    std::optional<std::optional<MarkingGroup>> groupByKey(
        const QString &project, const QString &subject, const QString &pageKey) override;
    bool recordScoreChange(const ScoreChange &change) override;
    std::optional<std::optional<SampledMark>> sampleMark(
        qint64 groupId, const QString &marker, const std::optional<ScoreCondition> &condition) override;
    std::optional<std::optional<SampledMark>> markInGroup(qint64 groupId, qint64 markId) override;
    std::optional<SamplingFigures> samplingFigures(qint64 groupId, const QString &marker) override;
    std::optional<QList<double>> scoreValues(qint64 groupId) override;
    std::optional<QList<MarkRef>> marksWithScore(qint64 groupId, double scoreValue) override;
    std::optional<bool> changeMarkScore(qint64 groupId, qint64 markId, const QString &score, double scoreValue,
        const QString &changedBy) override;
    std::optional<bool> sendMarkBack(qint64 groupId, qint64 markId, const QString &changedBy) override;
    std::optional<int> sendMarksBack(
        qint64 groupId, const QString &marker, const ScoreCondition &condition, const QString &changedBy) override;
    std::optional<int> clearMarkerData(qint64 groupId, const QString &marker, const QString &changedBy) override;
    std::optional<QList<ScoreHistoryEntry>> scoreHistory(qint64 paperId) override;
    std::optional<UserActivity> markingActivity(const QString &user) override;
    std::optional<QList<SchoolMarks>> schoolMarks(const QString &project, const QString &subject) override;
    std::optional<QList<SchoolQuota>> schoolQuotas(const QString &project, const QString &subject) override;
    std::optional<std::optional<QByteArray>> templatePage(const QString &project, const QString &subject,
                                                          PageSide side) override;
    std::optional<TemplateSaveResult> saveTemplate(const QString &project, const QString &subject, PageSide side,
                                                   const QByteArray &page, const QList<DerivedGroup> &groups) override;
    std::optional<QList<GroupPlacement>> groupPlacements(const QString &project, const QString &subject) override;
    AddResult addSheets(const QList<Sheet> &sheets, const QList<CutRegion> &regions,
                        QString *duplicateExamNumber = nullptr) override;
    std::optional<int> sheetCount(const QString &project, const QString &subject) override;
    std::optional<QList<SheetPage>> sheetPages(const QString &project, const QString &subject, PageSide side,
                                               qint64 afterId, int limit) override;
    std::optional<std::optional<Sheet>> sheet(const QString &project, const QString &subject,
                                              const QString &examNumber) override;
    std::optional<int> storeRegions(const QList<CutRegion> &regions) override;
    std::optional<QStringList> optionalMarks(const QString &project, const QString &subject) override;
    std::optional<QList<GroupPlacement>> pendingCuts() override;
    bool finishCut(const GroupPlacement &group) override;
    std::optional<QString> paperExamNumber(qint64 paperId) override;
    std::optional<QList<ObjectiveSheet>> objectiveSheets(const QString &project, const QString &subject) override;
    std::optional<int> storeObjectiveScores(const QString &project, const QString &subject,
        const QList<ObjectiveScore> &scores, const QString &changedBy, const QString &keys) override;
    std::optional<std::optional<double>> objectiveScore(
        const QString &project, const QString &subject, const QString &examNumber) override;
    std::optional<QList<ObjectiveSheet>> objectiveSheetSlice(
        const QString &project, const QString &subject, qint64 afterId, int limit) override;
    bool writeObjectiveScores(const QList<ObjectiveScore> &scores) override;
    std::optional<qint64> markObjectiveRescore(const QString &project, const QString &subject) override;
    std::optional<qint64> objectiveRescoreGeneration(const QString &project, const QString &subject) override;
    std::optional<QList<QPair<QString, QString>>> pendingObjectiveRescores() override;
    bool finishObjectiveRescore(const QString &project, const QString &subject, qint64 generation,
        const QString &changedBy, const QString &keys, int changed) override;
    bool storeOptionalRepair(const QString &project, const QString &subject, const StoredRepair &repair) override;
    std::optional<std::optional<StoredRepair>> optionalRepair(const QString &project, const QString &subject) override;

    std::optional<QList<GroupMarkingState>> markingStates(const QString &project, const QString &subject) override;
    std::optional<int> setMarkingStopped(
        const QString &project, const QString &subject, const QString &group, bool stopped) override;
    std::optional<QList<SchoolUploads>> uploadsBySchool(
        const QString &project, const QString &grade, const QString &subject) override;
    std::optional<int> deleteSheets(const QString &project, const QString &grade, const QString &subject,
        const QString &school, SheetStream stream, const QString &examNumber) override;
    std::optional<QList<ScoreSheet>> scoreSheets(const QString &project, const QString &subject) override;
    std::optional<QList<ScoreGroup>> scoreGroups(const QString &project, const QString &subject) override;
    std::optional<QList<ScoreMark>> scoreMarks(const QString &project, const QString &subject) override;
    std::optional<SubjectSettings> subjectSettings(const QString &project, const QString &subject) override;
    bool saveSubjectSettings(
        const QString &project, const QString &subject, const SubjectSettings &settings) override;
    std::optional<QList<SubjectSplit>> subjectSplits(const QString &project) override;
    bool saveSubjectSplit(const QString &project, const SubjectSplit &split) override;
    std::optional<QString> arrangement(const QString &project) override;
    bool saveArrangement(const QString &project, const QString &arrangement) override;
    std::optional<QStringList> scoreFileNames(const QString &project) override;
    std::optional<std::optional<QByteArray>> scoreFile(const QString &project, const QString &name) override;
    bool saveScoreFiles(const QString &project, const QList<QPair<QString, QByteArray>> &files) override;
    std::optional<int> deleteScoreFiles(const QString &project, const QStringList &names) override;
    std::optional<PassLineSettings> passLineSettings(const QString &project) override;
    bool savePassLineSettings(const QString &project, bool byScore, const QStringList &values) override;
    std::optional<QList<UploadCount>> uploadCounts(const UploadFilter &filter) override;
    std::optional<QList<MissingExaminee>> missingExaminees(const UploadFilter &filter) override;
    std::optional<UploadSummary> uploadSummary(const QString &project) override;
    std::optional<QList<RegionMark>> regionMarks(
        const QString &project, const QString &subject, const QString &examNumber, PageSide side) override;
    std::optional<SheetScores> sheetScores(
        const QString &project, const QString &subject, const QString &examNumber) override;
    std::optional<QList<AbsentWithScore>> absentWithScores(const QString &project, const QString &subject) override;
    std::optional<QList<ExceptionalSheet>> exceptionalSheets(const QString &project, const QString &subject) override;
    std::optional<int> sendBackExceptional(const QString &project, const QString &subject) override;
    std::optional<int> deleteSheets(const QString &project, const QString &subject, const QString &examNumber) override;
    std::optional<int> deleteSchoolSheets(
        const QString &project, const QString &subject, const QString &school, int track) override;
    std::optional<std::optional<RemarkPaper>> remarkPaper(const QString &project, const QString &subject,
        const QString &pageKey, const QString &examNumber) override;
    RemarkResult remark(qint64 paperId, const QString &score, double scoreValue, const QString &annotations,
        const QString &changedBy) override;
    bool setSheetState(
        const QString &project, const QString &subject, const QString &examNumber, SheetState state) override;

    bool putOnline(const OnlineRow &row) override;
    bool setOnlineActivity(quint64 connection, int activity, const QString &project, const QString &subject) override;
    bool removeOnline(quint64 connection) override;
    std::optional<QList<OnlineRow>> onlineElsewhere() override;
    std::optional<QList<quint32>> goneProcesses() override;
    bool forgetProcess(quint32 token) override;
    bool holdsOfProcessWait(quint32 token, int graceSeconds) override;
    std::optional<QList<qint64>> queueMessage(
        const QString &account, const QList<QByteArray> &frames, int maxFrames) override;
    bool dropMessages(const QList<qint64> &ids) override;
    std::optional<QList<QByteArray>> takeMessages(const QString &account) override;
    std::optional<QStringList> accountsWithMessages() override;
    bool notifyProcesses(const QString &payload) override;
    std::optional<std::pair<LoginFailureRecord, LoginFailureRecord>> loginFailures(
        const QString &account, const QString &address) override;
    std::optional<int> countLoginFailure(FailureKey kind, const QString &name, qint64 now) override;
    bool lockLogin(FailureKey kind, const QString &name, qint64 lockedUntil) override;
    bool forgetLoginFailures(const QString &account, const QString &address) override;

    bool releaseIdleResources() override;
    bool beginBatch() override;
    bool commitBatch() override;
    BatchCommit commitBatchDeferred() override;
    bool waitForDisk() override;

protected:
    // Prepares sql (or takes it as prepared before), binds values in order
    // and runs it. Empty on failure, with lastError() set. On PostgreSQL the
    // statement is translated by the dialect, unless it was written for
    // PostgreSQL already.
    enum class Translate { Yes, No };
    SqliteStatement run(
        const QString &statement, const QVariantList &values = {}, Translate translate = Translate::Yes);
    // The statement as this database takes it, and a bound value likewise,
    // for a query prepared once and run many times.
    QString sql(const QString &statement);
    QVariant value(const QVariant &bound) const;
    // Runs an INSERT into a table with an id column and returns the new id.
    std::optional<qint64> insertReturningId(const QString &statement, const QVariantList &values);
    // Runs a query and returns its first column as text, row by row.
    std::optional<QStringList> textColumn(const QString &sql, const QVariantList &values = {});
    // Runs work in one transaction: committed when it returns true, rolled
    // back otherwise. A durable commit is on disk when this returns; a lazy
    // one (for what a crash may lose without harm, such as which connection
    // was shown which paper) skips the wait for the disk but stays atomic,
    // and reaches the disk with the next durable commit.
    enum class Commit { Durable, Lazy };
    bool inTransaction(const std::function<bool()> &work, Commit commit = Commit::Durable);

private:
    bool checkSqliteVersion();
    bool applyPragmas();
    // Connects to the PostgreSQL database of url and sets the connection up.
    bool connectPostgres(const QString &url);
    bool openPostgres(const QString &url);
    // Inside a transaction the caller holds.
    bool insertMarkingGroup(MarkingGroup &group, const QList<QByteArray> &paperImages, const QStringList &markers,
                            const QStringList &arbitrators);
    bool migrate();
    // Rosters: the first exam number that repeats within examinees or is
    // already in its grade, in list order; empty when none is, nullopt when
    // the stored numbers cannot be read.
    std::optional<QString> firstDuplicateExaminee(const QList<Examinee> &examinees);
    // Exam model, inside a transaction the caller holds: removes a group with
    // its papers and everything marking keeps about them.
    bool dropGroup(qint64 groupId);
    // Writes one cut region (see SheetStore::storeRegions): true when
    // written, false when skipped.
    std::optional<bool> writeRegion(const CutRegion &region);
    // Marking, inside a transaction the caller holds: holds matching where
    // (a condition on mk_holds columns) go back to the queue, except papers
    // reported exceptional, and are deleted.
    bool returnHolds(const QString &where, const QVariantList &values);
    // Quality sampling, inside a transaction the caller holds: takes every
    // mark of the paper away (recorded with reason) and queues it again.
    bool sendPaperBack(qint64 paperId, const QString &changedBy, const QString &reason);
    // Objective answers, inside a transaction the caller holds: records the
    // subject's keys as changed unless they equal the last recorded ones (a
    // subject that never had keys and has none now records nothing).
    bool recordKeyChange(const QString &project, const QString &subject, const QString &changedBy,
                         const QString &keys, int changed);
    // Queues the paper for arbitration when its two marks lie too far apart
    // and it has no arbitration mark or hold.
    bool queueArbitration(const MarkingGroup &group, qint64 paperId);
    // Handing out and scoring on PostgreSQL in few round trips
    // (postgresmarking.cpp); the same steps as nextPaper and saveMark.
    std::optional<std::optional<PaperHandout>> nextPaperPostgres(
        const MarkingGroup &group, const QString &marker, quint64 connection);
    SaveMarkResult saveMarkPostgres(const MarkingGroup &group, const QString &marker, quint64 connection,
        const QString &score, double scoreValue, const QString &annotations);
    // The first and second marks an arbitration paper is shown with.
    bool arbitrationMarks(PaperHandout &handout);
    // The passes whose queues a marker of this kind takes papers from, in
    // the order they are tried.
    static QList<int> passesToHandOut(bool arbitrator, bool doubleMarking);
    // The assignment model (sqliteassignments.cpp), inside a transaction the
    // caller holds: the derived assignments of a subject's groups made again
    // from the task list, the group marker lists and the subject teachers.
    bool refreshAssignments(const QString &project, const QString &subject);
    // The SQL expression of a marker's quota in a group (0: none); group is
    // an alias of mk_groups, marker an expression or "?" (bound twice).
    static QString quotaExpression(const QString &group, const QString &marker);
    // The marker's quota in the group and what counts against it (his marks
    // there and the papers he holds), inside a transaction the caller holds.
    std::optional<bool> quotaReached(const MarkingGroup &group, const QString &marker);
    // The subjects of a project by name; empty when there is no such project.
    std::optional<QStringList> projectSubjects(const QString &project);
    void fail(const QString &what, const QString &why);
    // Answer sheets (sqlitesheetadmin.cpp): a project's grade and subjects
    // (known false when there is no such project); a sheet's regions with the
    // mark that decides each (side empty: both sides); marks, holds, queue
    // entries and reports of papers removed; sheets deleted with their
    // regions, inside one transaction.
    struct ProjectPlace
    {
        bool known = false;
        QString grade;
        QStringList subjects;
    };
    std::optional<ProjectPlace> projectPlace(const QString &project);
    struct SheetPaper
    {
        qint64 paperId = 0;
        QString groupName;
        QString geometry;
        bool doubleMarking = false;
        bool marked = false;
        double value = 0;
        QString annotations;
    };
    std::optional<QList<SheetPaper>> sheetPapers(
        const QString &project, const QString &subject, const QString &examNumber, const QString &side);
    bool forgetMarks(const QList<qint64> &paperIds);
    std::optional<int> deleteSheetIds(const QList<qint64> &sheetIds);

    QString m_connectionName;
    QString m_lastError;
    SqlDialect m_dialect = SqlDialect::Sqlite;
    // The class of PostgreSQL advisory locks a running process holds on its
    // token (see allHoldsWait).
    static constexpr int ProcessLockClass = 7205;
    QHash<QString, QString> m_translated; // PostgreSQL's text of each statement run
    std::unique_ptr<WalCheckpointer> m_checkpointer;
    std::unique_ptr<WalSync> m_walSync;
    bool m_inBatch = false;
    bool m_batchDeferred = false; // the batch commits with synchronous=NORMAL
    // Savepoints open inside the batch: each is named by its depth, so the
    // same few names (and their prepared statements) serve every request.
    int m_savepoints = 0;
    // PostgreSQL: the savepoint s1 of the last request is still open, to be
    // released with the next one's (see inTransaction).
    bool m_releasePending = false;
    SqliteStatements m_statements{m_connectionName};
};

} // namespace moheng::server
