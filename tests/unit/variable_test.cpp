// The variable stores: default values for absent names, case-insensitive
// names, one store per type, constants, clearing, and string values at the
// limits of their block.
#include "platform/real.h"
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "expression/variable.h"

TEST(VariableStore, AbsentNamesReadAsDefaultsAndCreateNothing) {
    tcVariableNumberList numbers;
    tcVariableStringList strings(255);
    EXPECT_EQ(numbers.GetValue("X"), 0);
    EXPECT_EQ(strings.GetValue("X"), "");
    EXPECT_EQ(numbers.Find("X"), nullptr);
    EXPECT_EQ(numbers.fCount, 0u);
    EXPECT_EQ(strings.fCount, 0u);
}

TEST(VariableStore, NamesAreFoldedToCapitals) {
    tcVariableNumberList numbers;
    EXPECT_EQ(numbers.SetValue("count", kVarPropNone, 7), no_Error);
    EXPECT_EQ(numbers.GetValue("COUNT"), 7);
    EXPECT_EQ(numbers.SetValue("CoUnT", kVarPropNone, 8), no_Error);
    EXPECT_EQ(numbers.fCount, 1u);
    EXPECT_EQ(numbers.GetValue("count"), 8);
    ASSERT_NE(numbers.Find("count"), nullptr);
    EXPECT_EQ(numbers.Find("count")->Name, "COUNT");
    // Only a..z fold: other characters compare exactly.
    numbers.SetValue("X.1", kVarPropNone, 1);
    EXPECT_EQ(numbers.GetValue("x.1"), 1);
    EXPECT_EQ(numbers.GetValue("X,1"), 0);
}

TEST(VariableStore, NumbersKeepAll80Bits) {
    tcVariableNumberList numbers;
    const tReal third = 1.0L / 3.0L;
    numbers.SetValue("T", kVarPropNone, third);
    numbers.SetValue("N", kVarPropNone, -1e-4000L);
    EXPECT_EQ(numbers.GetValue("T"), third);
    EXPECT_EQ(numbers.GetValue("N"), -1e-4000L);
}

TEST(VariableStore, ConstantsRefuseNewValues) {
    tcVariableNumberList numbers;
    EXPECT_EQ(numbers.SetValue("C", kVarPropConstant, 5), no_Error);
    EXPECT_EQ(numbers.SetValue("C", kVarPropNone, 6), err_VariableIsConstant);
    EXPECT_EQ(numbers.SetValue("c", kVarPropConstant, 7), err_VariableIsConstant);
    EXPECT_EQ(numbers.GetValue("C"), 5);

    // An ordinary variable given a value with the constant flag stays ordinary.
    numbers.SetValue("B", kVarPropNone, 1);
    EXPECT_EQ(numbers.SetValue("B", kVarPropConstant, 2), no_Error);
    EXPECT_EQ(numbers.GetValue("B"), 2);
    EXPECT_EQ(numbers.SetValue("B", kVarPropNone, 3), no_Error);
    EXPECT_EQ(numbers.GetValue("B"), 3);

    tcVariableStringList strings(255);
    strings.SetValue("S", kVarPropConstant, "fixed");
    EXPECT_EQ(strings.SetValue("S", kVarPropNone, "other"), err_VariableIsConstant);
    EXPECT_EQ(strings.GetValue("S"), "fixed");
}

TEST(VariableStore, ClearForgetsEverythingIncludingTheCache) {
    tcVariableNumberList numbers;
    numbers.SetValue("A", kVarPropConstant, 1);
    numbers.SetValue("B", kVarPropNone, 2);
    EXPECT_EQ(numbers.GetValue("A"), 1);  // A is now the cached item
    numbers.Clear();
    EXPECT_EQ(numbers.fCount, 0u);
    EXPECT_EQ(numbers.GetValue("A"), 0);
    EXPECT_EQ(numbers.GetValue("B"), 0);
    EXPECT_EQ(numbers.SetValue("A", kVarPropNone, 9), no_Error);  // no longer a constant
    EXPECT_EQ(numbers.fCount, 1u);
    EXPECT_EQ(numbers.GetValue("A"), 9);
}

// A resolved reference holds its item only while the store's generation is
// the one it saw: after Clear it does not hand out the freed item, and finds
// the new one once the name is made again.
TEST(VariableStore, ReferenceIsStaleOnceItsItemIsFreed) {
    tcVariableNumberList numbers;
    numbers.SetValue("X", kVarPropNone, 1);
    tItemRef ref;
    ASSERT_EQ(ref.Resolve(numbers, "X"), numbers.Find("X"));
    numbers.Clear();
    EXPECT_EQ(ref.Resolve(numbers, "X"), nullptr);
    numbers.SetValue("X", kVarPropNone, 2);
    EXPECT_EQ(ref.Resolve(numbers, "X"), numbers.Find("X"));
}

TEST(VariableStore, StringValuesAtTheLimits) {
    tcVariableStringList strings(255);
    const std::string s80(80, 'x');
    strings.SetValue("S", kVarPropNone, s80);
    EXPECT_EQ(strings.GetValue("S"), s80);
    strings.SetValue("S", kVarPropNone, "ab");  // a shorter value in the same block
    EXPECT_EQ(strings.GetValue("S"), "ab");
    strings.SetValue("L", kVarPropNone, std::string(300, 'y'));
    EXPECT_EQ(strings.GetValue("L"), std::string(254, 'y'));  // a length byte and 254 characters
    tcVariableStringList small(4);
    small.SetValue("T", kVarPropNone, "abcdef");
    EXPECT_EQ(small.GetValue("T"), "abc");
}

TEST(VariableStore, ManyNamesEachFindTheirOwnItem) {
    tcVariableNumberList numbers;
    tcVariableStringList strings(255);
    for (int i = 0; i < 2000; ++i) {
        numbers.SetValue("V" + std::to_string(i), kVarPropNone, i);
        strings.SetValue("V" + std::to_string(i), kVarPropNone, std::to_string(i * 2));
    }
    numbers.SetValue("A", kVarPropNone, -1);
    EXPECT_EQ(numbers.fCount, 2001u);
    for (int i = 1999; i >= 0; --i) {
        ASSERT_EQ(numbers.GetValue("v" + std::to_string(i)), i);
        ASSERT_EQ(strings.GetValue("V" + std::to_string(i)), std::to_string(i * 2));
    }
    EXPECT_EQ(numbers.GetValue("A"), -1);
}
