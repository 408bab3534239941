#pragma once
// zemlar-cli sensors: the discrete sensors report over the offline side's
// day files.

#include <QStringList>

namespace zemlar {

// AArguments: what follows "sensors". Returns the exit code; errors go to
// stderr.
int RunSensorsCommand(const QStringList &AArguments);

} // namespace zemlar
