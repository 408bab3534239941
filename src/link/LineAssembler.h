#pragma once
// Cuts the received byte stream into protocol lines at each CR LF pair.
// Each line, CR LF included, becomes one TClientPoket holding just its bytes.
// No socket here: the socket thread reads straight into the free space and
// commits the count.

#include "link/ClientPoket.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zemlar {

using TPoketList = std::vector<TClientPoket>;

class TLineAssembler {
public:
    static constexpr int BufferSize = 63488;         // bytes of a not yet complete line held at most
    static constexpr int MaxReadSize = BufferSize - 1; // bytes taken from the socket per read at most
    static constexpr int MaxLineSize = TClientPoket::DataSize;

    // Appends count bytes and cuts every complete line into out; log lines go
    // to log. A chunk that would raise the held bytes above BufferSize is
    // dropped whole and the bytes held before it stay.
    void OnRecieveData(const std::uint8_t *data, std::size_t count, TPoketList &out, QStringList &log);

    // Zero-copy form: write up to FreeSpace() bytes at WritePointer(), then Commit.
    std::uint8_t *WritePointer() { return ReciewData.data() + ReciewDataAmount; }
    int FreeSpace() const { return BufferSize - ReciewDataAmount; }
    void Commit(std::size_t count, TPoketList &out, QStringList &log);

    // Bytes of the incomplete line kept for the next chunk.
    int HeldBytes() const { return ReciewDataAmount; }
    const std::uint8_t *HeldData() const { return ReciewData.data(); }
    // True while the rest of an over-long line is being skipped.
    bool IsDiscarding() const { return FDiscarding; }

    void Clear();

    static QString OverflowText();
    static QString LongLineText();

private:
    void Emit(std::size_t from, std::size_t length, TPoketList &out, QStringList &log);

    std::array<std::uint8_t, BufferSize> ReciewData{};
    int ReciewDataAmount = 0;
    bool FDiscarding = false;  // skipping an over-long line up to its CR LF
    bool FDiscardCR = false;   // the last skipped byte was CR
};

} // namespace zemlar
