#pragma once
// Marking data for the load driver (bench/marking/bench_load), loaded by
// --demo with --demo-load-markers: marker accounts named load00000,
// load00001, ... with the server's default password, all assigned to the two
// question groups of one project, one marked once and one double-marked
// (marks more than 3 apart go to arbitration), each with its number of small
// papers (a double-marked group smaller than its markers' pace runs out of
// first marks and goes on with second marks). It goes through the storage interfaces, so it loads into any
// database the server can use, and like every demo step once per database.

#include <QString>

namespace moheng::server {

class Accounts;
class SeedableStorage;

struct LoadDemoOptions
{
    int markers = 0; // none: nothing is loaded
    int papers = 20000; // in the group marked once
    int doublePapers = 20000; // in the double-marked group
};

inline constexpr char LoadDemoProject[] = "负载测试";
inline constexpr char LoadDemoSubject[] = "数学";
// Page keys; each group is named as the window names it, 第N题.
inline constexpr char LoadDemoSingleKey[] = "load1";
inline constexpr char LoadDemoDoubleKey[] = "load2";

QString loadDemoMarker(int index);

// Loads the accounts and groups unless an earlier start loaded them. False
// with error when storing fails.
bool loadLoadDemo(
    SeedableStorage &storage, Accounts &accounts, const LoadDemoOptions &options, QString *error);

} // namespace moheng::server
