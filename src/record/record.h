#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "record/reading.h"
#include "testwin/view.h"

namespace rx::record {

// The record of readings: a CSV file with a row for every complete poll a test window showed,
// and a row for every calibration command and energy clear it sent. The rows here are plain
// lists of fields; RecordFile writes them.

// What heads a record: the window and its module as they stood when the record began.
struct Heading {
    QString benchVersion;
    QString port;     // "Com1（/dev/ttyUSB0）"
    QString settings; // "9600,n,8,1"
    std::uint8_t address = 0;
    QString model;   // "W247"
    QString window;  // the form name, "Diagnost24"
    QString caption; // the window's title
    QString text1;   // the range boxes as typed; empty where the window has none
    QString text2;
    int periodMs = 0; // the polling period
    QDateTime start;
    Readings readings;
    // The test points the window's automatic check chooses (its test-point frames).
    bool voltPoints = true;
    bool currentPoints = true;
    bool phasePoints = true;
};

// A poll as the window showed it: the view it was shown from, when, and whether the automatic
// check was on (the test points and Text5's message are recorded only then).
struct ShownPoll {
    QDateTime at;
    TickView view;
    bool autoCheck = false;
};

// A calibration command or the energy clear as the window showed its outcome: the frame sent,
// the reply taken, and Text4's dump and Labfhzj's count after it.
struct ShownCommand {
    QDateTime at;
    QString name; // the button's caption: "电压零点调试", "电量清零"
    QByteArray frame;
    QByteArray reply;
    QString dump;
    QString count;
    QString text1; // the range boxes as they stood
    QString text2;
};

// The comment lines that head the file ("# 型号：W247"), without their line ends.
QStringList headingLines(const Heading& heading);

// The column titles, the same for both kinds of row: time, kind, address, model, window,
// the ranges, each reading and its red mark, the test points, Text5, then the command's name,
// frame, reply and count.
QStringList columnTitles(const Heading& heading);

// A poll's row, with the reading fields as the view shows them; an incomplete poll has none.
QStringList pollFields(const Heading& heading, const ShownPoll& poll);
// A command's row: the reading fields stay empty.
QStringList commandFields(const Heading& heading, const ShownCommand& command);

// A time as ISO 8601 with milliseconds and the offset from UTC: "2024-05-01T10:30:00.125+08:00".
QString isoTime(const QDateTime& at);

// What a record is called unless the technician names it: model, address and start time,
// "W247_001_20240501-103000.csv".
QString defaultFileName(const QString& model, std::uint8_t address, const QDateTime& start);

// The kinds of row, as the kind column writes them.
QString pollKind();
QString commandKind();

} // namespace rx::record
