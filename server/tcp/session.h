#pragma once
// What the server knows about the user of one connection, and what the
// connection's windows left for their next request: every such piece of
// state has its own typed slot here, dropped with the connection.

#include "server/storage/accountstore.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <map>
#include <optional>

namespace moheng::server {

// A whole-list save announced on this connection whose block has not come
// yet. Saves of one project's or one grade's data name it in the announce
// only, so the block handler finds it here.
struct AnnouncedSave
{
    QString word; // the announce's command word ("saving_xm")
    QString project; // empty unless the save is of one project's data
    QString grade; // empty unless the save is of one grade's data
};

// The lists a window pages through with bare "next"/"previous" requests.
// The examinee and roster lists join them when their windows are built.
enum class PagedList { Accounts };

// The examinee window's position in one grade's list (its search and page);
// each grade keeps its own, so switching grades comes back where it was.
struct ExamineeCursor
{
    QString search; // empty: the whole grade
    bool bySchool = false;
    int page = 1; // 1-based
};

struct ListCursor
{
    QString search; // empty: the whole list
    int page = 1; // 1-based
};

// The sheet region an administrator last fetched to re-mark it by exam
// number; the score that follows names only the group, not the examinee.
// Used once the re-marking requests are served.
struct RemarkRegion
{
    QString project;
    QString subject;
    QString pageKey;
    QString examNumber;
};

// What a marking connection is doing, as the online list shows it: the
// workstation's last request asked for a paper or scored one (marking), or
// walked its marks (review); the selection window's tree request, and a
// new login, make it idle. Messages reach a connection only with the paper
// frames of marking, never as a review frame.
enum class MarkingActivity { Idle = 0, Marking = 1, Reviewing = 2 };

// The mark the quality-sampling window was shown last, which its score
// change, re-mark and history requests refer to.
struct SampledMarkRef
{
    qint64 groupId = 0;
    qint64 markId = 0;
    qint64 paperId = 0;
    QString marker;
};

struct Session
{
    QString user; // empty until a login succeeds
    Role role = Role::Marker;
    QString address; // the peer's address
    QDateTime loginTime; // UTC
    QString host; // the server name a client addressed by name gave at login

    std::optional<AnnouncedSave> announcedSave;
    std::map<PagedList, ListCursor> cursors;
    std::map<QString, ExamineeCursor> examineeCursors; // by grade
    // Random passwords this connection handed out (login -> password): they
    // reach the administrator only through this connection's account
    // spreadsheet and are never stored in clear.
    QHash<QString, QString> randomPasswords;
    // This connection has been shown a paper: when it closes, its papers
    // wait the grace period for their marker (watched once per connection).
    bool holdsWatched = false;
    std::optional<SampledMarkRef> sampledMark;
    MarkingActivity activity = MarkingActivity::Idle;
    QString activityProject; // the group of the last marking or review request
    QString activitySubject;
    std::optional<RemarkRegion> remarkRegion;

    bool loggedIn() const { return !user.isEmpty(); }
    ListCursor &cursor(PagedList list) { return cursors[list]; }
};

} // namespace moheng::server
