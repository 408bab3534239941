/*
 * Shows one modal Qt file dialog built from an exchange request and returns what the user picked;
 * ChooseExchangeFile is the single-file form of ChooseExchangeFiles.
 */
#include "shell/ExchangeFileDialog.h"

#include <QDir>
#include <QFileDialog>

namespace zemlar {

QStringList ChooseExchangeFiles(const TExchangeFileDialog &request, QWidget *parent)
{
    QFileDialog dialog(parent, request.Title, request.Folder, request.Filter);
    dialog.setAcceptMode(request.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.Save ? QFileDialog::AnyFile
                                    : (request.Multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile));
    dialog.setDefaultSuffix(request.DefaultSuffix);
    // A preset file name is joined to the start folder, so selectFile gets a full path.
    if (!request.FileName.isEmpty())
        dialog.selectFile(QDir(request.Folder).filePath(request.FileName));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString ChooseExchangeFile(const TExchangeFileDialog &request, QWidget *parent)
{
    // value(0) gives an empty string when the list is empty after a cancel.
    return ChooseExchangeFiles(request, parent).value(0);
}

} // namespace zemlar
