// The binary program file: a 50-byte header of four records, then one
// record per line (number, length, tokenized text, end byte 255), all
// little-endian. The reader trusts nothing in the file and never reads past it,
// and refuses a line whose listing would hold a line end.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "diagnostics/func.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "program/program.h"
#include "tokenizer/const.h"

namespace {

// Record sizes and fixed values of the format.
constexpr char kMagic[4] = {'P', 'K', 'B', 'B'};
constexpr uint16_t kHeaderSize = 10;     // BBFH_Size
constexpr uint16_t kInfoSize = 26;       // BBFI_Size
constexpr uint16_t kPositionsSize = 10;  // BBFP_Size
constexpr uint16_t kEndSize = 4;         // BBED_Size
constexpr int32_t kFirstLineOffset = kHeaderSize + kInfoSize + kPositionsSize + kEndSize;  // BBFH_Offset
constexpr uint8_t kVersionMajor = 0;
constexpr uint8_t kVersionMinor = 10;
constexpr uint16_t kHeaderEndValue = 0xFFFF;  // BBED_EndValue
constexpr uint8_t kLineEndValue = 0xFF;       // BBLE_EndValue
// A stored text holds at most this many bytes.
constexpr int32_t kMaxTextLen = 255;

// Appends the little-endian bytes of a number.
template <typename T>
void Put(std::string& out, T value) {
    auto v = static_cast<uint64_t>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Appends exactly `n` characters of `text`, padding with '0' (a date or
// time text that came back short still keeps the record's size).
void PutText(std::string& out, const std::string& text, std::size_t n) {
    std::string t = text.substr(0, n);
    t.resize(n, '0');
    out += t;
}

// The little-endian number at `pos` of a record that was read completely.
uint32_t GetLE(const uint8_t* bytes, std::size_t pos, std::size_t size) {
    uint32_t v = 0;
    for (std::size_t i = 0; i < size; ++i) v |= static_cast<uint32_t>(bytes[pos + i]) << (8 * i);
    return v;
}

// The 16-bit and 32-bit fields of a record.
uint16_t Get16(const uint8_t* bytes, std::size_t pos) { return static_cast<uint16_t>(GetLE(bytes, pos, 2)); }
uint32_t Get32(const uint8_t* bytes, std::size_t pos) { return GetLE(bytes, pos, 4); }

// True when the listing of a tokenized text would hold a line end (CR, LF
// or character 26, in a string literal or a name): the text file that SAVE
// writes would then split the line, and LOAD would read other lines back.
bool ListsALineEnd(std::string_view textScan) {
    return DecodeTextScan(textScan).find_first_of("\r\n\x1a") != std::string::npos;
}

// Reads exactly n bytes; a short read or a stream fault fails.
bool ReadExact(tStream& iStream, void* buf, std::size_t n) {
    return iStream.Read(buf, n) == n && !iStream.Failed();
}

// Seeks to `pos` and reads exactly n bytes there.
bool ReadAt(tStream& iStream, int64_t pos, uint8_t* buf, std::size_t n) {
    return iStream.Seek(pos) && ReadExact(iStream, buf, n);
}

// The four header records as SaveBin writes them.
std::string BuildHeader(uint32_t lines) {
    std::string h;
    h.append(kMagic, sizeof kMagic);
    Put<uint16_t>(h, kHeaderSize);
    Put<int32_t>(h, kFirstLineOffset);
    Put<uint16_t>(h, kInfoSize);
    Put<uint8_t>(h, kVersionMajor);
    Put<uint8_t>(h, kVersionMinor);
    Put<uint32_t>(h, static_cast<uint32_t>(GetOSFamily()));
    PutText(h, NowDateText(), 8);
    PutText(h, NowTimeText(), 6);
    Put<uint32_t>(h, lines);
    Put<uint16_t>(h, kPositionsSize);
    Put<int32_t>(h, 0);
    Put<int32_t>(h, 0);
    Put<uint16_t>(h, kEndSize);
    Put<uint16_t>(h, kHeaderEndValue);
    return h;
}

}  // namespace

// Writes the header and every stored line, whatever its number.
bool tcProgram::SaveBin(tStream& iStream) const {
    if (LogOn()) PrintLog("tcProgram.SaveBin: Prg-Count:" + std::to_string(fCount));
    std::string out = BuildHeader(fCount);
    for (const tProgramLine* line = fFirstProgramLine; line; line = line->NextProgramLine) {
        Put<int32_t>(out, line->ProgramLineNr);
        Put<int32_t>(out, line->TextLen);
        out.append(line->TextScan.data(), static_cast<std::size_t>(line->TextLen));
        Put<uint8_t>(out, kLineEndValue);
    }
    return iStream.Write(out.data(), out.size()) == out.size() && !iStream.Failed();
}

// Reads a whole file into the program; the lines before a failure stay.
bool tcProgram::LoadBin(tStream& iStream) {
    uint32_t lines = 0;
    return LoadBinHeader(iStream, lines) && LoadBinLines(iStream, lines);
}

// Reads and checks the four header records from the start of the stream.
bool tcProgram::LoadBinHeader(tStream& iStream, uint32_t& aLines) {
    PrintLog("tcProgram.LoadBin:");
    uint8_t head[kHeaderSize];
    if (!ReadAt(iStream, 0, head, sizeof head)) return false;
    if (std::memcmp(head, kMagic, sizeof kMagic) != 0 || Get16(head, 4) != kHeaderSize) return false;
    auto offset = static_cast<int32_t>(Get32(head, 6));

    uint8_t info[kInfoSize];
    if (!ReadAt(iStream, kHeaderSize, info, sizeof info)) return false;
    if (Get16(info, 0) != kInfoSize || info[2] != kVersionMajor || info[3] != kVersionMinor) return false;
    aLines = Get32(info, 22);

    uint8_t positions[kPositionsSize];
    if (!ReadAt(iStream, kHeaderSize + kInfoSize, positions, sizeof positions)) return false;
    if (Get16(positions, 0) != kPositionsSize) return false;

    uint8_t end[kEndSize];
    if (!ReadAt(iStream, kHeaderSize + kInfoSize + kPositionsSize, end, sizeof end)) return false;
    if (Get16(end, 2) != kHeaderEndValue) return false;
    if (kHeaderSize + kInfoSize + kPositionsSize + Get16(end, 0) != offset) return false;
    return iStream.Position() == offset;
}

// Reads aLines line records and stores each through SetLineScan.
bool tcProgram::LoadBinLines(tStream& iStream, uint32_t aLines) {
    if (gScreen) gScreen->NextLine();
    for (uint32_t i = 0; i < aLines; ++i) {
        uint8_t head[8];
        if (!ReadExact(iStream, head, sizeof head)) return false;
        auto nr = static_cast<int32_t>(Get32(head, 0));
        auto len = static_cast<int32_t>(Get32(head, 4));
        if (len < 0 || len > kMaxTextLen) return false;
        std::array<char, kMaxTextLen> text;
        auto n = static_cast<std::size_t>(len);
        uint8_t endValue = 0;
        if (!ReadExact(iStream, text.data(), n) || !ReadExact(iStream, &endValue, 1)) return false;
        std::string_view textView(text.data(), n);
        if (LogOn()) {
            std::size_t beforeZero = std::min(textView.find('\0'), n);
            PrintLog("tcProgram.LoadBin: " + std::to_string(nr) + "," + std::to_string(len) + "," +
                     std::to_string(beforeZero) + "," + std::to_string(endValue));
        }
        if (endValue != kLineEndValue || ListsALineEnd(textView)) return false;
        SetLineScan(nr, textView);
    }
    return true;
}
