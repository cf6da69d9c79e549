// The variable stores: items in creation order with a hash index beside
// them and a one-item cache in front of it, so that a lookup costs one name
// comparison in the common case and a hash probe otherwise.
#include "expression/variable.h"

#include <cassert>
#include <cstring>

tcVariableStringList* gVariableString = nullptr;
tcVariableNumberList* gVariableNumber = nullptr;
tcVariableDateList* gVariableDate = nullptr;

namespace {

// Names are length-prefixed texts: longer names are cut here.
constexpr std::size_t kMaxNameLen = 255;
// A number value block holds the 80-bit real's ten significant bytes.
constexpr int32_t kNumberBlockSize = 10;
static_assert(sizeof(long double) >= kNumberBlockSize, "long double must be the 80-bit real");
// A string value block is a length byte and its characters.
constexpr int32_t kStringScratchSize = 256;
// The default block is at least this long, so every store reads zeros there.
constexpr int32_t kMinDefaultSize = 10;

bool HasLowerCase(std::string_view s) {
    for (char c : s)
        if (c >= 'a' && c <= 'z') return true;
    return false;
}

// The name in capitals, folded into buf only when it holds a lower-case
// letter (the tokenizer already delivers capitals, so usually nothing is
// copied).
std::string_view FoldName(std::string_view name, char (&buf)[kMaxNameLen]) {
    if (name.size() > kMaxNameLen) name = name.substr(0, kMaxNameLen);
    if (!HasLowerCase(name)) return name;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        buf[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return {buf, name.size()};
}

}  // namespace

// An empty store whose absent names read as a block of zero bytes.
tcVariableList::tcVariableList(tVariableTyp VariableTyp, int32_t MaxLen) : fTyp(VariableTyp), fMaxLen(MaxLen) {
    assert(MaxLen > 0);
    fDefaultValue = std::make_unique<uint8_t[]>(MaxLen < kMinDefaultSize ? kMinDefaultSize : MaxLen);
}

// Frees every item; the default block goes with the store.
tcVariableList::~tcVariableList() { Clear(); }

// The item of that name (compared in capitals), or null.
tcVariableList::tVariableItem* tcVariableList::Find(std::string_view VarName) {
    char buf[kMaxNameLen];
    std::string_view name = FoldName(VarName, buf);
    if (fFindLast && fFindLast->Name == name) return fFindLast;
    auto it = fIndex.find(name);
    if (it == fIndex.end()) return nullptr;
    fFindLast = it->second;
    return fFindLast;
}

// Appends a new item holding a copy of fMaxLen bytes of Value.
tcVariableList::tVariableItem* tcVariableList::Add(std::string_view VarName, tVariableProperties VarProp,
                                                   const uint8_t* Value) {
    char buf[kMaxNameLen];
    auto item = std::make_unique<tVariableItem>();
    item->Name = std::string(FoldName(VarName, buf));
    item->Properties = VarProp;
    item->ByteValue = std::make_unique<uint8_t[]>(fMaxLen);
    std::memcpy(item->ByteValue.get(), Value, fMaxLen);
    tVariableItem* raw = item.get();
    fItems.push_back(std::move(item));
    fIndex.emplace(raw->Name, raw);
    ++fCount;
    fFindLast = raw;
    return raw;
}

// Assigns Value to the named item, creating it when it is absent.
tErrorCode tcVariableList::SetValueArray(std::string_view VarName, tVariableProperties VarProp,
                                         const uint8_t* Value) {
    tVariableItem* item = Find(VarName);
    if (!item) {
        Add(VarName, VarProp, Value);
        return no_Error;
    }
    if (item->Properties & kVarPropConstant) return err_VariableIsConstant;
    std::memcpy(item->ByteValue.get(), Value, fMaxLen);
    return no_Error;
}

// The item's value block, or the default block; creates nothing.
const uint8_t* tcVariableList::GetValueArray(std::string_view VarName) {
    tVariableItem* item = Find(VarName);
    return item ? item->ByteValue.get() : fDefaultValue.get();
}

// Removes every item, newest first.
void tcVariableList::Clear() {
    fFindLast = nullptr;
    fIndex.clear();
    while (!fItems.empty()) fItems.pop_back();
    fCount = 0;
}

tcVariableNumberList::tcVariableNumberList() : tcVariableList(tVT_Number, kNumberBlockSize) {}

// Stores the ten significant bytes of the 80-bit real.
tErrorCode tcVariableNumberList::SetValue(std::string_view VarName, tVariableProperties VarProp, long double Value) {
    uint8_t block[kNumberBlockSize];
    std::memcpy(block, &Value, kNumberBlockSize);
    return SetValueArray(VarName, VarProp, block);
}

// The stored number, 0 for an absent name.
long double tcVariableNumberList::GetValue(std::string_view VarName) {
    long double value = 0;  // clears the padding behind the ten bytes
    std::memcpy(&value, GetValueArray(VarName), kNumberBlockSize);
    return value;
}

tcVariableStringList::tcVariableStringList(int32_t MaxLen) : tcVariableList(tVT_String, MaxLen) {
    assert(MaxLen <= kStringScratchSize);
}

// Stores the text as a length byte and its characters, cut to what the
// block holds. An existing item's block is written in place: only the
// length byte and the characters change.
tErrorCode tcVariableStringList::SetValue(std::string_view VarName, tVariableProperties VarProp,
                                          std::string_view Value) {
    std::size_t room = static_cast<std::size_t>(fMaxLen) - 1;
    if (Value.size() < room) room = Value.size();
    tVariableItem* item = Find(VarName);
    if (item) {
        if (item->Properties & kVarPropConstant) return err_VariableIsConstant;
        item->ByteValue[0] = static_cast<uint8_t>(room);
        if (room) std::memcpy(item->ByteValue.get() + 1, Value.data(), room);
        return no_Error;
    }
    uint8_t scratch[kStringScratchSize] = {};
    scratch[0] = static_cast<uint8_t>(room);
    if (room) std::memcpy(scratch + 1, Value.data(), room);
    Add(VarName, VarProp, scratch);
    return no_Error;
}

// A view of the stored text, empty for an absent name.
std::string_view tcVariableStringList::GetValue(std::string_view VarName) {
    const uint8_t* block = GetValueArray(VarName);
    std::size_t len = block[0];
    if (len > static_cast<std::size_t>(fMaxLen) - 1) len = static_cast<std::size_t>(fMaxLen) - 1;
    return {reinterpret_cast<const char*>(block) + 1, len};
}

tcVariableDateList::tcVariableDateList() : tcVariableList(tVT_Date, kNumberBlockSize) {}
