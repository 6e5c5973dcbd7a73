#pragma once
// Marking of the demo exam completed by scripted markers over the wire, as
// the workstation does it: each demo marker asks for papers of every group
// he marks and scores them until the group says it is over; the second
// marker of the double-marked group gives second marks and the arbitrator
// takes the papers whose marks lie too far apart. Scores vary from paper to
// paper and stay within each group's maxima.
#include <QString>

// Number of marks given; -1 when a marker could not log in or a reply was
// not a paper or the end of the group (*error says which).
int markDemoExam(quint16 port, const QString &password, QString *error);
