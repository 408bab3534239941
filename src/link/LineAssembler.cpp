#include "link/LineAssembler.h"

#include <cstring>

namespace zemlar {

namespace {

constexpr std::uint8_t CR = 13;
constexpr std::uint8_t LF = 10;
constexpr std::size_t NotFound = static_cast<std::size_t>(-1);

// Position just after the first CR LF at or after from, or NotFound.
std::size_t FindLineEnd(const std::uint8_t *base, std::size_t from, std::size_t end)
{
    while (from + 1 < end) {
        const void *cr = std::memchr(base + from, CR, end - 1 - from);
        if (!cr)
            return NotFound;
        const std::size_t p = static_cast<const std::uint8_t *>(cr) - base;
        if (base[p + 1] == LF)
            return p + 2;
        from = p + 1;
    }
    return NotFound;
}

} // namespace

QString TLineAssembler::OverflowText()
{
    return QStringLiteral("OnRecieveData : Переполнение входного буфера по . Будет произведен разрыв соединения");
}

QString TLineAssembler::LongLineText()
{
    return QStringLiteral("OnRecieveData : Длина сообщения превышает 32768 байт. Сообщение пропущено");
}

void TLineAssembler::Clear()
{
    ReciewDataAmount = 0;
    FDiscarding = false;
    FDiscardCR = false;
}

void TLineAssembler::OnRecieveData(const std::uint8_t *data, std::size_t count, TPoketList &out, QStringList &log)
{
    if (count == 0)
        return;
    if (count > static_cast<std::size_t>(FreeSpace())) {
        log.append(OverflowText());
        return;
    }
    std::memcpy(WritePointer(), data, count);
    Commit(count, out, log);
}

void TLineAssembler::Emit(std::size_t from, std::size_t length, TPoketList &out, QStringList &log)
{
    if (length > static_cast<std::size_t>(MaxLineSize)) {
        log.append(LongLineText());
        return;
    }
    TClientPoket &poket = out.emplace_back();
    poket.Data = QByteArray(reinterpret_cast<const char *>(ReciewData.data() + from), qsizetype(length));
}

void TLineAssembler::Commit(std::size_t count, TPoketList &out, QStringList &log)
{
    if (count == 0)
        return;
    if (count > static_cast<std::size_t>(FreeSpace()))
        count = FreeSpace();
    std::uint8_t *base = ReciewData.data();
    const std::size_t end = ReciewDataAmount + count;
    std::size_t mark = 0;
    // The held bytes hold no CR LF; only their last byte may pair with the first new one.
    std::size_t scan = ReciewDataAmount > 0 ? ReciewDataAmount - 1 : 0;

    if (FDiscarding) {
        // Nothing is held while skipping; look for the CR LF that ends the skipped line.
        std::size_t resync = (FDiscardCR && base[0] == LF) ? 1 : FindLineEnd(base, 0, end);
        if (resync == NotFound) {
            FDiscardCR = base[end - 1] == CR;
            ReciewDataAmount = 0;
            return;
        }
        FDiscarding = false;
        FDiscardCR = false;
        mark = scan = resync;
    }

    for (;;) {
        const std::size_t next = FindLineEnd(base, scan, end);
        if (next == NotFound)
            break;
        Emit(mark, next - mark, out, log);
        mark = scan = next;
    }

    const std::size_t tail = end - mark;
    if (tail >= static_cast<std::size_t>(MaxLineSize)) {
        // Even with its LF still to come this line cannot fit into one record.
        log.append(LongLineText());
        FDiscarding = true;
        FDiscardCR = base[end - 1] == CR;
        ReciewDataAmount = 0;
        return;
    }
    if (mark > 0 && tail > 0)
        std::memmove(base, base + mark, tail);
    ReciewDataAmount = static_cast<int>(tail);
}

} // namespace zemlar
