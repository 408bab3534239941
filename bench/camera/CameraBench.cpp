// camera_bench: the work of an archive load without a window.
//   BM_AddPhotoRecord/<width>  photos/s into a photo table: read, decode,
//                              re-encode at quality 90, append (640×480 and
//                              1280×960 camera pictures)
//   BM_NameFilter              names/s through the archive's name filter

#include "monitor/camera/CameraController.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

using namespace zemlar;

namespace {

QByteArray CameraPicture(int width)
{
    QImage image(width, width * 3 / 4, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7 + y) & 255, (y * 3) & 255, (x ^ y) & 255));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return data;
}

void BM_AddPhotoRecord(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/000-000015/";
    QDir().mkpath(folder);
    const QString file = folder + "20131021185012_1.jpg";
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write(CameraPicture(int(state.range(0))));
    out.close();
    const QByteArray broken = BrokenPictureJpeg();
    TdxMemDataEx table;
    CreatePhotoTable(table);
    table.Open();
    for (auto _ : state) {
        if (table.RecordCount() >= 200)
            table.Empty(true);
        const TPhotoRecordResult result = AddPhotoRecord(table, file, broken);
        if (!result.ErrorText.isEmpty())
            state.SkipWithError(result.ErrorText.toStdString().c_str());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddPhotoRecord)->Arg(640)->Arg(1280)->Unit(benchmark::kMillisecond);

void BM_NameFilter(benchmark::State &state)
{
    QStringList names;
    const QDateTime start(QDate(2013, 10, 1), QTime(0, 0));
    for (int i = 0; i < 100000; ++i)
        names << "/data/server/000-000015/" + PhotoFileName(start.addSecs(i * 37), 1 + i % 8);
    const TPhotoNameFilter filter = MakePhotoNameFilter(QDate(2013, 10, 10), QTime(8, 0), true, QDate(2013, 10, 20),
                                                        QTime(18, 0), true, {1, 2, 3});
    for (auto _ : state) {
        int accepted = 0;
        for (const QString &name : names)
            accepted += filter.Accepts(name);
        benchmark::DoNotOptimize(accepted);
    }
    state.SetItemsProcessed(state.iterations() * names.size());
}
BENCHMARK(BM_NameFilter)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
