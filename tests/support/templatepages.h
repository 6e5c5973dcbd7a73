#pragma once
// Template pages as 题组管理 saves them, for the server tests: the objects
// drawn on a page, a blank page, the save exchange, and the objective
// scores the server stored for a project.

#include "image/vectorobject.h"

#include <QByteArray>
#include <QMap>
#include <QRect>
#include <QSize>
#include <QString>

class WireClient;

// A question group drawn at `rect`: its record carries the name, full marks,
// step 1 with smart submit, and the step breakdown and optional-question
// mapping when given.
moheng::VectorObject groupObject(const QString &name, const QRect &rect,
    const QString &maxScore = QStringLiteral("10"), const QString &details = {},
    const QString &optionalMapping = {});

// A sub-region of a group ("7题子区域1").
moheng::VectorObject subRegionObject(const QString &text, const QRect &rect);

// A blank bilevel page as group-4 TIFF.
QByteArray blankTemplatePage(QSize size = QSize(600, 800));

// Saves the front page of a subject: the announce, then the page as a block;
// the server's answer, or why the exchange stopped ("<…>").
QString saveFrontPage(
    WireClient &client, const QString &project, const QString &subject, const QByteArray &page);

// exam number -> objective score of every sheet of the project, as stored.
QMap<QString, double> storedObjectiveScores(const QString &database, const QString &project);
