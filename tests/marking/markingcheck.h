#pragma once
// What the end-to-end marking tests look at: the workstation as the marker
// sees it, and the marks the server stored.

#include <QString>

class ReferenceServer;
class TFormYueJuan;

// "paper:pass:marker:score" for every stored mark of the group with this
// page key, in paper and pass order, read from the server's database.
QString marksOf(const ReferenceServer &server, const QString &page);

// The image panel's caption: the counters and the state.
QString panelTitle(TFormYueJuan *ws);

// Types keys on the image view and presses Enter.
void typeScore(TFormYueJuan *ws, const QString &keys);

// Waits (up to 10 s) for a paper shown after this marker has marked `marked`
// papers of the group: an image with its score object, or with the
// sub-question fields in sub-question mode.
bool waitForPaper(TFormYueJuan *ws, int marked);
