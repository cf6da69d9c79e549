// The variable stores: one per value type, each holding named items in
// creation order with a hash index for O(1) lookup. Reading an absent name
// yields the default value and creates nothing; constants refuse writes.
#pragma once

#include "platform/real.h"
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/func.h"
#include "expression/scanner.h"

enum tVariableProperty : uint32_t { tvp_Constant = 0, tvp_System = 1 };
// A set of tVariableProperty: bit 0 constant, bit 1 system.
using tVariableProperties = uint32_t;
inline constexpr tVariableProperties kVarPropNone = 0;
inline constexpr tVariableProperties kVarPropConstant = 1u << tvp_Constant;

class tcVariableList {
public:
    tcVariableList(tVariableTyp VariableTyp, int32_t MaxLen);
    virtual ~tcVariableList();
    tcVariableList(const tcVariableList&) = delete;
    tcVariableList& operator=(const tcVariableList&) = delete;

    struct tVariableItem {
        std::string Name;
        tVariableProperties Properties = 0;
        std::unique_ptr<uint8_t[]> ByteValue;
    };

    tVariableItem* Find(std::string_view VarName);
    // The value block, or the default block for an absent name.
    const uint8_t* GetValueArray(std::string_view VarName);
    void Clear();
    // The names of the items, in creation order.
    std::vector<std::string> Names() const;

    tVariableTyp fTyp;
    int32_t fMaxLen;
    uint32_t fCount = 0;
    // Changes whenever an item is created or the store is cleared: an item
    // pointer (or the absence of a name) found while it had one value holds
    // exactly as long as it keeps it. 64 bits, so that it never comes round
    // to a value a stale reference still holds.
    uint64_t fGeneration = 1;  // never 0, which a fresh reference holds

    // Changes whenever any store's generation changes: code that holds
    // items of several stores checks this one number.
    static inline uint64_t sAnyGeneration = 1;

protected:
    void NextGeneration() {
        ++fGeneration;
        ++sAnyGeneration;
    }
    virtual tVariableItem* Add(std::string_view VarName, tVariableProperties VarProp, const uint8_t* Value);

private:
    // One slot of the hash index: the name's hash and its item, or no item.
    struct tIndexSlot {
        uint32_t Hash = 0;
        tVariableItem* Item = nullptr;
    };
    void IndexInsert(uint32_t hash, tVariableItem* item);
    void IndexGrow();

    std::unique_ptr<uint8_t[]> fDefaultValue;
    std::vector<std::unique_ptr<tVariableItem>> fItems;  // creation order
    // Open addressing with linear probing; the size is a power of two and at
    // most half of the slots are in use, so a probe ends after a few slots.
    std::vector<tIndexSlot> fIndex;
    tVariableItem* fFindLast = nullptr;
};

// A number variable's value: a 64-bit integer while IsWhole says so (the
// same number as the extended type holds it: every whole number within
// 64 bits is exact there), else the extended value Ext. Compiled lines
// compute on whole numbers with integer operations and store them so, in
// two integer stores; whatever reads the value as a number converts it.
struct tNumberCell {
    tReal Ext = 0;
    mutable int64_t Whole = 0;
    mutable bool IsWhole = false;
    tReal Value() const { return IsWhole ? static_cast<tReal>(Whole) : Ext; }
    void SetReal(tReal v) {
        Ext = v;
        IsWhole = false;
    }
    void SetWhole(int64_t n) {
        Whole = n;
        IsWhole = true;
    }
    // Stores V / 2^s (0 <= s < 64): as the integer alone when it is whole
    // (as SetWhole does), else as the extended value, whose bits are
    // written with integer stores (every such fraction is exact there), so
    // that nothing passes through the extended unit. The one branch is on
    // the mark just made; a run whose values alternate (x.5, whole, x.5,
    // ...) repeats it in a pattern the processor follows.
    [[gnu::always_inline]] void SetFraction(int64_t v, int s) {
        Whole = v >> s;
        IsWhole = std::countr_zero(static_cast<uint64_t>(v)) >= s;  // 0 too
        if (IsWhole) return;
        const uint64_t negative = static_cast<uint64_t>(v >> 63);  // all ones or 0
        const uint64_t magnitude = (static_cast<uint64_t>(v) ^ negative) - negative;
        const int lead = std::countl_zero(magnitude | 1);
        const uint64_t mant = magnitude << lead;
        // The exponent with the sign, or for 0 none (+0).
        const auto exponent = static_cast<uint32_t>(16383 + 63 - lead - s);
        const auto signExp = static_cast<uint16_t>((exponent | static_cast<uint32_t>(negative & 0x8000)) &
                                                   (0u - static_cast<uint32_t>(v != 0)));
        std::memcpy(reinterpret_cast<char*>(&Ext), &mant, sizeof mant);
        std::memcpy(reinterpret_cast<char*>(&Ext) + 8, &signExp, sizeof signExp);
    }
};
// The most bits below the point that a fraction V / 2^s of the compiled
// lines' exact way has (see FractionOfBits).
inline constexpr int kMaxFractionShift = 62;
// The value as V / 2^s with -2^63 < V < 2^63 and 0 <= s <= kMaxFractionShift,
// when it is one (not -0): read from its bits with integer operations. V is
// odd unless s is 0.
inline bool FractionOfBits(const tReal* where, int64_t& v, int& s) {
    uint64_t mant;
    uint16_t signExp;
    std::memcpy(&mant, reinterpret_cast<const char*>(where), sizeof mant);
    std::memcpy(&signExp, reinterpret_cast<const char*>(where) + 8, sizeof signExp);
    if (mant == 0) {
        v = 0;
        s = 0;
        return signExp == 0;
    }
    if (!(mant >> 63)) return false;  // subnormal or not a normal encoding
    const int trailing = std::countr_zero(mant);
    const uint64_t odd = mant >> trailing;
    if (odd >> 63) return false;  // 64 significant bits: beyond V's range
    // The value is odd * 2^scale.
    const int scale = (signExp & 0x7FFF) - 16383 - 63 + trailing;
    uint64_t magnitude;
    if (scale >= 0) {
        if (scale >= std::countl_zero(odd)) return false;  // 2^63 and beyond
        magnitude = odd << scale;
        s = 0;
    } else {
        if (scale < -kMaxFractionShift) return false;
        magnitude = odd;
        s = -scale;
    }
    const auto m = static_cast<int64_t>(magnitude);
    v = signExp & 0x8000 ? -m : m;
    return true;
}
// The cold half of WholeOf: the extended value read from its bits, and
// kept as the integer when it is one, for the next reads.
[[gnu::noinline]] inline bool WholeOfReal(const tNumberCell& c, int64_t& out) {
    if (!WholeOfBits(&c.Ext, out)) return false;
    c.Whole = out;
    c.IsWhole = true;
    return true;
}
// The cell's value as a 64-bit integer, when it is a whole number there.
[[gnu::always_inline]] inline bool WholeOf(const tNumberCell& c, int64_t& out) {
    if (c.IsWhole) [[likely]] {
        out = c.Whole;
        return true;
    }
    return WholeOfReal(c, out);
}

class tcVariableNumberList : public tcVariableList {
public:
    tcVariableNumberList();
    tErrorCode SetValue(std::string_view VarName, tVariableProperties VarProp, tReal Value);
    tReal GetValue(std::string_view VarName);
    // The same for an item found earlier (Find), without the lookup. An
    // item's block holds one tNumberCell, whose extended value is read and
    // written there directly: a copy through other registers would store
    // the value in one width and read it back in another, which the
    // processor cannot forward from the store to the load.
    static tReal ItemValue(const tVariableItem& item) { return ItemCell(item).Value(); }
    // Where the item's value lives, for as long as the item does.
    static const tNumberCell& ItemCell(const tVariableItem& item) {
        return *std::launder(reinterpret_cast<const tNumberCell*>(item.ByteValue.get()));
    }
    static tNumberCell& ItemCell(tVariableItem& item) {
        return *std::launder(reinterpret_cast<tNumberCell*>(item.ByteValue.get()));
    }
    static tErrorCode SetItemValue(tVariableItem& item, tReal Value) {
        if (item.Properties & kVarPropConstant) return err_VariableIsConstant;
        ItemCell(item).SetReal(Value);
        return no_Error;
    }
};

class tcVariableStringList : public tcVariableList {
public:
    explicit tcVariableStringList(int32_t MaxLen);
    tErrorCode SetValue(std::string_view VarName, tVariableProperties VarProp, std::string_view Value);
    // A view of the stored text (valid until the store changes).
    std::string_view GetValue(std::string_view VarName);
    // The same for an item found earlier (Find), without the lookup.
    std::string_view ItemValue(const tVariableItem& item) const;
    tErrorCode SetItemValue(tVariableItem& item, std::string_view Value);

private:
    std::string_view BlockText(const uint8_t* block) const;
};

class tcVariableDateList : public tcVariableList {
public:
    tcVariableDateList();
};

// A name of compiled code or of an open loop, resolved to its item once:
// the item is looked up again only after its store's generation changed.
struct tItemRef {
    tcVariableList::tVariableItem* Item = nullptr;  // null: the name is absent
    uint64_t Generation = 0;                        // of the store, when Item was found

    tcVariableList::tVariableItem* Resolve(tcVariableList& store, std::string_view name) {
        if (Generation != store.fGeneration) {
            Item = store.Find(name);
            Generation = store.fGeneration;
        }
        return Item;
    }
};
// Generations only grow, in 64 bits: they never come round to a value that
// a stale reference still holds.
static_assert(sizeof(tItemRef::Generation) == 8 && sizeof(tcVariableList::fGeneration) == 8 &&
              sizeof(tcVariableList::sAnyGeneration) == 8);

extern tcVariableStringList* gVariableString;
extern tcVariableNumberList* gVariableNumber;
extern tcVariableDateList* gVariableDate;
