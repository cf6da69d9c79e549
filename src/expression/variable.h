// The variable stores: one per value type, each holding named items in
// creation order with a hash index for O(1) lookup. Reading an absent name
// yields the default value and creates nothing; constants refuse writes.
#pragma once

#include <cstdint>
#include <memory>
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

    tVariableTyp fTyp;
    int32_t fMaxLen;
    uint32_t fCount = 0;

protected:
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

class tcVariableNumberList : public tcVariableList {
public:
    tcVariableNumberList();
    tErrorCode SetValue(std::string_view VarName, tVariableProperties VarProp, long double Value);
    long double GetValue(std::string_view VarName);
    // The same for an item found earlier (Find), without the lookup.
    static long double ItemValue(const tVariableItem& item);
    static tErrorCode SetItemValue(tVariableItem& item, long double Value);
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

extern tcVariableStringList* gVariableString;
extern tcVariableNumberList* gVariableNumber;
extern tcVariableDateList* gVariableDate;
