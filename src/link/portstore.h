#pragma once
#include <QStringList>

#include "platform/platform.h"

namespace rx {

class SerialControl;

// The port's settings as the bench keeps them between runs: written when the settings dialog
// applies a change, read back at the next start.
void storePort(SettingsStore& store, const SerialControl& port, bool echoOn);

// Sets the port to what is stored: its number, its settings text and its flow control (the
// port opens at them). A value that no longer makes sense (a port whose device is gone, a text
// that is no settings text) leaves the port at its default for it; each such value is told in
// a text returned, for the technician to read. Without 'portNumber' the port keeps its number.
QStringList restorePort(SerialControl& port, const SettingsStore& store, bool portNumber = true);

} // namespace rx
