/*
 * Prepares a stored run for its certificate to be made again, or gives the reason it cannot be.
 * reissue() loads the run, has sealRefusal() hash its content anew and compare that with the
 * hashes the store kept, then asks certificateRefusal(). Marks are added only after these checks,
 * and only to an approved run, with supersededBy() following its amendments.
 */
#include "results/reissue.h"

#include "calrun/seal.h"
#include "results/store.h"

namespace rx::results {

using namespace calrun;

namespace {

QString altered(const Run& run, const QString& what)
{
    return QStringLiteral("记录 %1 与签发时的内容不符：%2。记录在签发之后被改动过，证书不再生成。")
        .arg(run.certificateNumber, what);
}

// A record never issued, changed since the program last wrote it.
QString alteredRecord(const Run& run, const QString& what)
{
    return QStringLiteral("记录 %1 与最后保存时的内容不符：%2。记录在本程序之外被改动过，不再生成。")
        .arg(run.certificateNumber, what);
}

} // namespace

std::optional<QString> sealRefusal(const Run& run, const QString& seal, const QString& recordSeal)
{
    if (seal.isEmpty()) {
        if (run.approval.approved())
            return altered(run, QStringLiteral("记录写明由 %1 批准，却没有签发时的内容校验码").arg(run.approval.by));
        // Not issued: the record as the program last wrote it.
        const QString now = contentHash(run);
        // An empty recordSeal passes, as there is nothing to compare. The whole hashes are
        // compared; only their first 16 characters are shown.
        if (!recordSeal.isEmpty() && now != recordSeal)
            return alteredRecord(run, QStringLiteral("最后保存时的内容校验码为 %1…，现存记录的为 %2…")
                                          .arg(recordSeal.left(16), now.left(16)));
        return std::nullopt;
    }
    const QString now = contentHash(run);
    if (now == seal)
        return std::nullopt;
    return altered(run, QStringLiteral("签发时的内容校验码为 %1…，现存记录的为 %2…").arg(seal.left(16), now.left(16)));
}

QString supersededBy(Store& store, const QString& certificate, QString* why)
{
    QString standing;
    QString current = certificate;
    // Each number is amended once at most; the bound only guards against a cycle in an edited file.
    for (int step = 0; step < 1000; ++step) {
        // With B-1/R1 issued for B-1 and B-1/R2 issued for B-1/R1, standing becomes B-1/R1, then
        // B-1/R2, and the empty next of the third step ends the loop. A draft amendment leaves
        // next empty, so the chain stops before it.
        QString next;
        for (const Store::Amending& a : store.amendmentsOf(current, why))
            if (a.issued)
                next = a.certificate;
        if (next.isEmpty())
            break;
        standing = current = next;
    }
    return standing;
}

std::optional<Reissue> reissue(Store& store, const QString& certificate, QString* why)
{
    std::optional<Run> run = store.loadRun(certificate, why);
    if (!run)
        return std::nullopt;
    if (const std::optional<QString> refused =
            sealRefusal(*run, store.contentHash(certificate), store.recordHash(certificate))) {
        *why = *refused;
        return std::nullopt;
    }
    if (const std::optional<QString> refused = certificateRefusal(*run)) {
        *why = QStringLiteral("记录 %1：%2").arg(certificate, *refused);
        return std::nullopt;
    }
    // The run is moved out here, so what follows must read r.run.
    Reissue r{std::move(*run), {}};
    if (r.run.approval.approved()) {
        r.marks.copy = true;
        r.marks.supersededBy = supersededBy(store, certificate, why);
    }
    return r;
}

} // namespace rx::results
