// The inline 255-byte string: appends are cut at the limit.
#include "platform/shortstr.h"

#include <gtest/gtest.h>

#include <string>

TEST(ShortString, AppendStopsAt255Bytes) {
    tShortString s;
    EXPECT_TRUE(s.append(std::string(250, 'a')));
    EXPECT_FALSE(s.append("bcdefgh"));
    EXPECT_EQ(s.size(), 255u);
    EXPECT_EQ(s.view().substr(250), "bcdef");
    EXPECT_FALSE(s.push_back('x'));
    tShortString z(std::string_view("\0a", 2));
    EXPECT_EQ(z.size(), 2u);
    EXPECT_EQ(z.byte(0), 0);
}
