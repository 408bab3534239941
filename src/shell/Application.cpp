#include "shell/Application.h"

#include "shell/Errors.h"
#include "shell/MessageBox.h"
#include "shell/ShellTexts.h"

namespace zemlar {

namespace {

TApplicationErrorHandler &Handler()
{
    static TApplicationErrorHandler handler = DefaultApplicationErrorHandler;
    return handler;
}

} // namespace

TZemlarApplication::TZemlarApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TZemlarApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        HandleError(error);
    } catch (...) {
        HandleError(EException(texts::UnknownError));
    }
    return false;
}

void TZemlarApplication::SetErrorHandler(TApplicationErrorHandler handler)
{
    Handler() = handler ? std::move(handler) : TApplicationErrorHandler(DefaultApplicationErrorHandler);
}

void TZemlarApplication::HandleError(const std::exception &error)
{
    try {
        Handler()(error);
    } catch (...) {
    }
}

void DefaultApplicationErrorHandler(const std::exception &error)
{
    if (dynamic_cast<const EZemlarExpertUserCancelError *>(&error) ||
        dynamic_cast<const EZemlarExpertDataFilesNotFoundError *>(&error) ||
        dynamic_cast<const EZemlarExpertPictureFilesNotFoundError *>(&error)) {
        ShowInfoBox(static_cast<const EException &>(error).Message());
        return;
    }
    ShowErrorBox(DescribeException(error));
}

} // namespace zemlar
