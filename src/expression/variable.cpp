// The variable stores: items in creation order with a hash index beside
// them and a one-item cache in front of it, so that a lookup costs one name
// comparison in the common case and a short hash probe otherwise. Names are
// compared in capitals without copying them.
#include "platform/real.h"
#include "expression/variable.h"

#include <algorithm>
#include <cassert>
#include <cstring>

tcVariableStringList* gVariableString = nullptr;
tcVariableNumberList* gVariableNumber = nullptr;
tcVariableDateList* gVariableDate = nullptr;

namespace {

// Names are length-prefixed texts: longer names are cut here.
constexpr std::size_t kMaxNameLen = 255;
// A number value block holds one tNumberCell, whatever its layout.
constexpr int32_t kNumberBlockSize = static_cast<int32_t>(sizeof(tNumberCell));
// A string value block is a length byte and its characters.
constexpr int32_t kStringScratchSize = 256;
// The default block is at least this long, so every store reads zeros there.
constexpr int32_t kMinDefaultSize = kNumberBlockSize;

// The index starts with this many slots and doubles when half are used.
constexpr std::size_t kInitialIndexSlots = 64;

char FoldChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string_view CutName(std::string_view name) {
    return name.size() > kMaxNameLen ? name.substr(0, kMaxNameLen) : name;
}

// FNV-1a over the name in capitals, so that any spelling finds the item.
uint32_t NameHash(std::string_view name) {
    uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ static_cast<uint8_t>(FoldChar(c))) * 16777619u;
    return h;
}

// Whether a stored name (capitals) is the given name in any letter case.
bool SameName(const std::string& stored, std::string_view name) {
    if (stored.size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (stored[i] != FoldChar(name[i])) return false;
    return true;
}

std::string FoldedName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) c = FoldChar(c);
    return folded;
}

}  // namespace

// An empty store whose absent names read as a block of zero bytes.
tcVariableList::tcVariableList(tVariableTyp VariableTyp, int32_t MaxLen) : fTyp(VariableTyp), fMaxLen(MaxLen) {
    assert(MaxLen > 0);
    fDefaultValue = std::make_unique<uint8_t[]>(static_cast<std::size_t>(MaxLen < kMinDefaultSize ? kMinDefaultSize : MaxLen));
}

// Frees every item; the default block goes with the store.
tcVariableList::~tcVariableList() { Clear(); }

// The item of that name (compared in capitals), or null. The item found
// last is tried first; then one probe run in the hash index.
tcVariableList::tVariableItem* tcVariableList::Find(std::string_view VarName) {
    std::string_view name = CutName(VarName);
    if (fFindLast && SameName(fFindLast->Name, name)) return fFindLast;
    if (fIndex.empty()) return nullptr;
    uint32_t hash = NameHash(name);
    std::size_t mask = fIndex.size() - 1;
    for (std::size_t i = hash & mask; fIndex[i].Item; i = (i + 1) & mask) {
        if (fIndex[i].Hash == hash && SameName(fIndex[i].Item->Name, name)) {
            fFindLast = fIndex[i].Item;
            return fFindLast;
        }
    }
    return nullptr;
}

// Puts an item into the first free slot of its probe run.
void tcVariableList::IndexInsert(uint32_t hash, tVariableItem* item) {
    std::size_t mask = fIndex.size() - 1;
    std::size_t i = hash & mask;
    while (fIndex[i].Item) i = (i + 1) & mask;
    fIndex[i] = {hash, item};
}

// Doubles the index (or makes the first one) and inserts every item again.
void tcVariableList::IndexGrow() {
    std::vector<tIndexSlot> old = std::move(fIndex);
    fIndex.assign(old.empty() ? kInitialIndexSlots : old.size() * 2, tIndexSlot{});
    for (const tIndexSlot& slot : old)
        if (slot.Item) IndexInsert(slot.Hash, slot.Item);
}

// Appends a new item holding a copy of fMaxLen bytes of Value.
tcVariableList::tVariableItem* tcVariableList::Add(std::string_view VarName, tVariableProperties VarProp,
                                                   const uint8_t* Value) {
    auto item = std::make_unique<tVariableItem>();
    item->Name = FoldedName(CutName(VarName));
    item->Properties = VarProp;
    // At least a whole number cell (zero-filled behind the value).
    item->ByteValue = std::make_unique<uint8_t[]>(std::max<std::size_t>(static_cast<std::size_t>(fMaxLen),
                                                                        sizeof(tNumberCell)));
    std::memcpy(item->ByteValue.get(), Value, static_cast<std::size_t>(fMaxLen));
    tVariableItem* raw = item.get();
    fItems.push_back(std::move(item));
    if ((fCount + 1) * 2 > fIndex.size()) IndexGrow();
    IndexInsert(NameHash(raw->Name), raw);
    ++fCount;
    NextGeneration();  // a name that was absent is now present
    fFindLast = raw;
    return raw;
}

// The item's value block, or the default block; creates nothing.
const uint8_t* tcVariableList::GetValueArray(std::string_view VarName) {
    tVariableItem* item = Find(VarName);
    return item ? item->ByteValue.get() : fDefaultValue.get();
}

std::vector<std::string> tcVariableList::Names() const {
    std::vector<std::string> names;
    names.reserve(fItems.size());
    for (const auto& item : fItems) names.push_back(item->Name);
    return names;
}

// Removes every item, newest first.
void tcVariableList::Clear() {
    NextGeneration();  // resolved items are about to be freed
    fFindLast = nullptr;
    std::fill(fIndex.begin(), fIndex.end(), tIndexSlot{});  // the slots stay for the next run
    while (!fItems.empty()) fItems.pop_back();
    fCount = 0;
}

tcVariableNumberList::tcVariableNumberList() : tcVariableList(tVT_Number, kNumberBlockSize) {}

// Stores the whole value (an existing item's block is written in place).
tErrorCode tcVariableNumberList::SetValue(std::string_view VarName, tVariableProperties VarProp, tReal Value) {
    tVariableItem* item = Find(VarName);
    if (item) return SetItemValue(*item, Value);
    alignas(tNumberCell) uint8_t block[kNumberBlockSize];
    tNumberCell cell;
    cell.Ext = Value;
    std::memcpy(block, &cell, sizeof cell);
    Add(VarName, VarProp, block);
    return no_Error;
}

// The stored number, 0 for an absent name.
tReal tcVariableNumberList::GetValue(std::string_view VarName) {
    tNumberCell cell;
    std::memcpy(&cell, GetValueArray(VarName), sizeof cell);
    return cell.Value();
}

tcVariableStringList::tcVariableStringList(int32_t MaxLen) : tcVariableList(tVT_String, MaxLen) {
    assert(MaxLen <= kStringScratchSize);
}

// Stores the text as a length byte and its characters, cut to what the
// block holds. An existing item's block is written in place: only the
// length byte and the characters change.
tErrorCode tcVariableStringList::SetValue(std::string_view VarName, tVariableProperties VarProp,
                                          std::string_view Value) {
    tVariableItem* item = Find(VarName);
    if (item) return SetItemValue(*item, Value);
    std::size_t room = static_cast<std::size_t>(fMaxLen) - 1;
    if (Value.size() < room) room = Value.size();
    uint8_t scratch[kStringScratchSize] = {};
    scratch[0] = static_cast<uint8_t>(room);
    if (room) std::memcpy(scratch + 1, Value.data(), room);
    Add(VarName, VarProp, scratch);
    return no_Error;
}

// A view of the stored text, empty for an absent name.
std::string_view tcVariableStringList::GetValue(std::string_view VarName) {
    return BlockText(GetValueArray(VarName));
}

// Stores into an item found earlier: only the length byte and the
// characters change.
tErrorCode tcVariableStringList::SetItemValue(tVariableItem& item, std::string_view Value) {
    if (item.Properties & kVarPropConstant) return err_VariableIsConstant;
    std::size_t room = static_cast<std::size_t>(fMaxLen) - 1;
    if (Value.size() < room) room = Value.size();
    item.ByteValue[0] = static_cast<uint8_t>(room);
    if (room) std::memcpy(item.ByteValue.get() + 1, Value.data(), room);
    return no_Error;
}

// A view of the text an item holds.
std::string_view tcVariableStringList::ItemValue(const tVariableItem& item) const {
    return BlockText(item.ByteValue.get());
}

// The text of a value block: its length byte, cut to what the block holds.
std::string_view tcVariableStringList::BlockText(const uint8_t* block) const {
    std::size_t len = block[0];
    if (len > static_cast<std::size_t>(fMaxLen) - 1) len = static_cast<std::size_t>(fMaxLen) - 1;
    return {reinterpret_cast<const char*>(block) + 1, len};
}

tcVariableDateList::tcVariableDateList() : tcVariableList(tVT_Date, kNumberBlockSize) {}
