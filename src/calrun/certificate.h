#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "calrun/run.h"

class QPagedPaintDevice;

namespace rx::calrun {

// The certificate of a run, made from the run's record alone, so that the same record always
// gives the same certificate: its content as texts, printed as CSV and as an A4 PDF.

QString verdictText(Verdict verdict); // "合格", "不合格", "不确定", "未测"
// Figures as the certificate prints them: plain decimals to a number of significant digits
// without trailing zeros ("—" for none); a deviation in % of the band to one decimal, never
// "-0.0". Measured values, deviations and U by their uncertainty (calrun/uncertainty.h). Frames
// are printed as the line writes them (hexSpaced, "01 D3 1A 54").
QString plainNumber(double v, int significant);
QString deviationText(double percent);
QString ruleText(DecisionRule rule); // "简单接受", "保护带接受", "按测试不确定度比"

// The columns of the point table, one row per reading.
// The cells of one measurement of a reading (as found, as left), from its first column.
inline constexpr int CellValue = 0, CellDeviation = 1, CellDeviationOfBand = 2, CellU = 3, CellK = 4, CellRatio = 5,
                     CellRule = 6, CellVerdict = 7, CellCount = 8;
enum Column {
    ColPoint,
    ColSetting,
    ColReading,
    ColUnit,
    ColExpected,
    ColBand,
    ColFound,
    ColLeft = ColFound + CellCount,
    ColNote = ColLeft + CellCount,
    ColumnCount
};

struct CertificatePoint {
    QString id;
    QString setting;               // the instruction the source was set by
    QString state;                 // "" or what the technician should know: "未稳定（3 次读数）", "已跳过"
    std::vector<QStringList> rows; // ColumnCount cells each; a point not measured has one row
};

// How a certificate is marked beside its content, on every page: a draft while its run awaits
// approval, a copy when it is made again from the store, replaced when an amendment stands for
// it now.
struct CertificateMarks {
    bool copy = false;
    QString supersededBy; // the number of the amendment that replaces it; empty: none

    bool operator==(const CertificateMarks&) const = default;
};

struct CertificateContent {
    QString title; // "校准证书", "功能检验证书", "未完成记录"
    QString number;
    QStringList marks;                               // on every page: "草稿", "副本", "已被 NUMBER/R1 替代"
    std::vector<std::pair<QString, QString>> fields; // label, value
    QStringList columns;                             // ColumnCount headings
    std::vector<CertificatePoint> points;
    QStringList calibrationColumns;
    std::vector<QStringList> calibrations;
    QStringList budgetColumns; // one row per component of each reading's budget, then its sum
    std::vector<QStringList> budgets;
    QString overall;        // the overall verdict in words
    QStringList statements; // decision rule, uncertainty, scope, standard
    QString endMark;
};

// Why a run gives no document at all: it has no points ("无测试点，不出具证书"). An unfinished
// run gives its record ("未完成记录", the points not measured listed), never a certificate.
std::optional<QString> certificateRefusal(const Run& run);

CertificateContent certificateContent(const Run& run, const CertificateMarks& marks = {});

// CSV (UTF-8 with a byte order mark, comma separated, quoted where needed): the fields as
// label,value lines, a blank line, the point table with its heading line, a blank line, the
// calibrations with theirs, a blank line, the budgets with theirs, a blank line, the overall
// verdict and the statements, the end mark.
QByteArray certificateCsv(const Run& run, const CertificateMarks& marks = {});

// The PDF, A4: the fields on the first page, the point table breaking between points with its
// heading on every page, then the calibrations, the overall verdict and the statements; the
// certificate number and "第 n 页 / 共 m 页" at the foot of every page. The number of pages
// written, or 0 with the reason in *error.
int writeCertificatePdf(const Run& run, const QString& path, QString* error = nullptr,
                        const CertificateMarks& marks = {});

// The same pages on any paged device (a printer the technician chose): their number, 0 when the
// device could not be painted on.
int printCertificate(const Run& run, QPagedPaintDevice& device, const CertificateMarks& marks = {});

// The name a certificate's files take from its number: the number, a revision's "/" as "_"
// ("B3-20250314-00042/R1" gives "B3-20250314-00042_R1").
QString certificateFileBase(const QString& number);

// Both certificates of a run into a folder (made when missing), named by the certificate
// number (certificateFileBase()): NUMBER.pdf and NUMBER.csv. The files written, in that order;
// what could not be written is said in *error. A file is replaced only once its new content is
// whole. Nothing is written for a run certificateRefusal() refuses.
QStringList writeCertificateFiles(const Run& run, const QString& folder, QString* error,
                                  const CertificateMarks& marks = {});

} // namespace rx::calrun
