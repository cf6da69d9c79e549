// Walks a TextScan token by token for the tests and the tokenizer fuzz
// target: each token's kind, where it starts, how long it is, and whether it
// is complete or cut by the end of the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tokenizer/const.h"

enum class tTokenKind { Keyword, Variable, Literal, Byte };

struct tTextScanToken {
    tTokenKind kind;
    std::size_t start;
    std::size_t size;  // never reaches past the end of the line
    // False when the line ends inside the token, or a literal's closing
    // byte is not a quote; the walk ends with such a token.
    bool complete;
};

// The tokens of ts: keyword (group byte, slot), variable (19, type, n, n
// name bytes), literal (34, n, n bytes, 34) or a single byte.
inline std::vector<tTextScanToken> TextScanTokens(std::string_view ts) {
    std::vector<tTextScanToken> tokens;
    for (std::size_t i = 0; i < ts.size();) {
        const auto b = static_cast<uint8_t>(ts[i]);
        tTextScanToken t{tTokenKind::Byte, i, 1, true};
        if (b >= tsc_Command && b <= tsc_Console) {
            t = {tTokenKind::Keyword, i, 2, i + 2 <= ts.size()};
        } else if (b == tsc_Variable) {
            std::size_t n = i + 2 < ts.size() ? static_cast<uint8_t>(ts[i + 2]) : ts.size();
            t = {tTokenKind::Variable, i, 3 + n, i + 2 < ts.size() && i + 3 + n <= ts.size()};
        } else if (b == tsc_String) {
            std::size_t n = i + 1 < ts.size() ? static_cast<uint8_t>(ts[i + 1]) : ts.size();
            std::size_t close = i + 2 + n;
            t = {tTokenKind::Literal, i, 3 + n, i + 1 < ts.size() && close < ts.size() && ts[close] == '"'};
        }
        if (t.start + t.size > ts.size()) t.size = ts.size() - t.start;
        tokens.push_back(t);
        if (!t.complete) break;
        i += t.size;
    }
    return tokens;
}

// True when the bytes split into complete tokens.
inline bool TextScanWellFormed(std::string_view ts) {
    std::vector<tTextScanToken> tokens = TextScanTokens(ts);
    return tokens.empty() || tokens.back().complete;
}
