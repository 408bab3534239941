// Photo tickets of the server and photo file names on arbitrary bytes: the
// first byte picks the ticket kind, the rest is the line. Nothing may
// crash, and with no downloader no photo may appear (the queued fetch fails
// with its message); only names of 14 digits, "_", a camera 1…8 and ".jpg"
// pass ParsePhotoFileName.

#define FUZZ_TARGET_NAME "fuzz_cameratickets"
#include "FuzzCheck.h"

#include "monitor/camera/CameraController.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <cstddef>
#include <cstdint>

using namespace zemlar;

namespace {

const QRegularExpression PhotoName(QStringLiteral("^\\d{14}_[1-8]\\.[jJ][pP][gG]$"));

TCameraController &Camera()
{
    static int argc = 1;
    static char name[] = "fuzz_cameratickets";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static TCameraController camera; // no downloader: a queued photo fetch fails with its message
    return camera;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    TCameraController &camera = Camera();
    const QByteArray line(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QStringList fields = PhotoTicketFields(line);
    camera.SetSelectedObject(fields.value(0).toInt());
    switch (data[0] % 3) {
    case 0: CHECK(camera.HandlePhotoShotTicket(line)); break;
    case 1: CHECK(camera.HandleExtendedInfoTicket(line)); break;
    default: CHECK(camera.HandleProgressPhotoLoadTicket(line)); break;
    }
    QCoreApplication::processEvents(); // the queued photo fetches run
    CHECK(camera.Online().RecordCount() == 0);

    const QString name = QString::fromUtf8(line);
    QDateTime time;
    int number = 0;
    if (ParsePhotoFileName(name, time, number)) {
        const QString own = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
        CHECK(PhotoName.match(own).hasMatch());
        CHECK(time.isValid() && number >= 1 && number <= 8);
        CHECK(PhotoFileName(time, number).compare(own, Qt::CaseInsensitive) == 0);
    }
    return 0;
}
