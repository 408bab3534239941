#pragma once
// The file dialogs of the export and import: what they show is decided in
// store/DatabaseExchange.h; this only shows it.

#include "store/DatabaseExchange.h"

class QWidget;

namespace zemlar {

// The chosen files, none when the user cancelled.
QStringList ChooseExchangeFiles(const TExchangeFileDialog &request, QWidget *parent = nullptr);
// The chosen file, empty when the user cancelled.
QString ChooseExchangeFile(const TExchangeFileDialog &request, QWidget *parent = nullptr);

} // namespace zemlar
