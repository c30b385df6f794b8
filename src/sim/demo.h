#pragma once
#include <QString>

namespace rx::sim {

class VirtualLine;

// The modules of the demonstration line: 1 W247, 2 W647, 3 W847, 4 W947, 5 L247, 6 Q657,
// 7 N247, 8 D905, all at speed code 6. The power modules see 100 % voltage, 50 % current on
// every phase, 45° lagging, 50 Hz: linearity points of the bench's check. The W247 reads its
// voltage 0.2 % low (99.8 %) and the W847 its B-phase voltage 0.3 % high (100.3 %), both
// outside the 0.16 % band, until calibrated: a calibration run finds them. Every other power
// reading passes. The L247 sees 50 % and
// reads 0.2 % high (50.1 %); the Q657 sees 100, 50 and 20 % and reads phase A 0.3 % high
// (100.3 %); the N247 sees 50 Hz; the D905 has inputs 1, 3, 6 and 8 closed (0xA5).
void addDemoModules(VirtualLine& line);

// The profile the bench drives the virtual standard source by, built into the programs.
extern const char* const kVirtualSourceProfile;

// The virtual standard source of the demonstration: the pseudo-terminal to open, the profile
// to drive it by, its answer to *IDN?, and its entry for a standards register (JSON): the
// accuracies a laboratory would give such a source, and that it is traceable to nothing.
struct DemoSource {
    QString device;
    QString profile;
    QString identity;
    QString standardFile = QStringLiteral(":/standards/virtual-source.json");
};
// Starts a virtual standard source on a pseudo-terminal of its own, driving the line's
// modules. It is a child of the line and lives in the line's thread: add it in LineThread's
// setup, before the line moves.
bool addDemoSource(VirtualLine& line, DemoSource* source, QString* why);

} // namespace rx::sim
