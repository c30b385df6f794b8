#pragma once
#include <QByteArray>
#include <QString>

#include "calrun/run.h"

namespace rx::calrun {

// The seal of a certificate: a SHA-256 over a canonical form of its run's record, so that the
// same record always gives the same seal whichever store it was read back from, and any change
// to what the certificate states gives another. Stored when the certificate is issued, printed
// on it, and checked before it is made again.

// The canonical form: the record as compact JSON, its keys sorted, every number as text of 17
// significant digits (which reads back to the same double; a zero of either sign as 0), every
// time as UTC with milliseconds.
QByteArray canonicalForm(const Run& run);
// The SHA-256 of the canonical form, as 64 lower-case hex digits.
QString contentHash(const Run& run);

} // namespace rx::calrun
