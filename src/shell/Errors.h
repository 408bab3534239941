#pragma once
// Exception classes of the program. Each area has one root; the class name
// shown to users ("EApplicationExError: ...") is returned by ClassName().

#include <QString>
#include <exception>
#include <string>

namespace zemlar {

class EException : public std::exception {
public:
    explicit EException(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toStdString()) {}
    const QString &Message() const noexcept { return FMessage; }
    virtual const char *ClassName() const noexcept { return "Exception"; }
    const char *what() const noexcept override { return FUtf8.c_str(); }
    // "ClassName: message", the form in which errors are listed and shown.
    QString Describe() const { return QString::fromLatin1(ClassName()) + QStringLiteral(": ") + FMessage; }

private:
    QString FMessage;
    std::string FUtf8;
};

#define ZEMLAR_DECLARE_ERROR(Name, Base)                                       \
    class Name : public Base {                                                 \
    public:                                                                    \
        using Base::Base;                                                      \
        const char *ClassName() const noexcept override { return #Name; }      \
    };

ZEMLAR_DECLARE_ERROR(EApplicationExError, EException)
ZEMLAR_DECLARE_ERROR(EDataMessageError, EException)
ZEMLAR_DECLARE_ERROR(EdxMemDataExError, EException)
ZEMLAR_DECLARE_ERROR(EFileDownloadError, EException)
ZEMLAR_DECLARE_ERROR(EWebMapError, EException)
ZEMLAR_DECLARE_ERROR(ESplashBoxError, EException)
ZEMLAR_DECLARE_ERROR(ERC5Error, EException)
ZEMLAR_DECLARE_ERROR(EMD5Error, EException)

ZEMLAR_DECLARE_ERROR(EZemlarExpertError, EException)
ZEMLAR_DECLARE_ERROR(EZemlarExpertDataFilesNotFoundError, EZemlarExpertError)
ZEMLAR_DECLARE_ERROR(EZemlarExpertPictureFilesNotFoundError, EZemlarExpertError)
ZEMLAR_DECLARE_ERROR(EZemlarExpertDatabaseError, EZemlarExpertError)
ZEMLAR_DECLARE_ERROR(EZemlarExpertDataFileError, EZemlarExpertError)
ZEMLAR_DECLARE_ERROR(EZemlarExpertPointDataSetError, EZemlarExpertError)
ZEMLAR_DECLARE_ERROR(EZemlarExpertRouteError, EZemlarExpertError)
ZEMLAR_DECLARE_ERROR(EZemlarExpertStageError, EZemlarExpertError)
ZEMLAR_DECLARE_ERROR(EZemlarExpertFilterBuilderError, EZemlarExpertError)
ZEMLAR_DECLARE_ERROR(EZemlarExpertReportError, EZemlarExpertError)
ZEMLAR_DECLARE_ERROR(EZemlarExpertPlayerError, EZemlarExpertError)
ZEMLAR_DECLARE_ERROR(EZemlarExpertCameraError, EZemlarExpertError)
ZEMLAR_DECLARE_ERROR(EZemlarExpertObjectFilterError, EZemlarExpertError)

#undef ZEMLAR_DECLARE_ERROR

// The user pressed cancel; its text is fixed.
class EZemlarExpertUserCancelError : public EZemlarExpertError {
public:
    EZemlarExpertUserCancelError();
    const char *ClassName() const noexcept override { return "EZemlarExpertUserCancelError"; }
};

// "ClassName: message" of any exception, also of foreign ones.
QString DescribeException(const std::exception &e);

// An operation's own text followed by the lower error's "ClassName: message".
QString WrapError(const QString &ownText, const std::exception &lower);

} // namespace zemlar
