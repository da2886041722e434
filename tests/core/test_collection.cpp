/*
 * Pins the contract of the keyed containers: iteration follows insertion, lookup ignores case, and
 * a key differing only in case counts as a duplicate.
 */
#include <gtest/gtest.h>

#include "core/keyed_collection.h"

using namespace kerb;

TEST(KeyedCollection, KeepsInsertionOrderAndFindsKeysWithoutRegardToCase) {
    KeyedCollection<int> c;
    c.Add("Zebra", 1);
    c.Add("apple", 2);
    c.Add("Mango", 3);
    std::vector<std::string> keys;
    for (const auto& item : c) keys.push_back(item.key);
    // Sorting would put apple or Mango first, so this order can only come from insertion.
    EXPECT_EQ(keys, (std::vector<std::string>{"Zebra", "apple", "Mango"}));
    EXPECT_EQ(c.Get("ZEBRA"), 1);
    EXPECT_EQ(c.Get("Apple"), 2);
    EXPECT_EQ(c.Count(), 3u);
}

TEST(KeyedCollection, RefusesADuplicateKeyAndKeepsTheFirst) {
    KeyedCollection<int> c;
    c.Add("COP", 1);
    EXPECT_THROW(c.Add("cop", 2), Error);
    // Same refusal as Add, but reported by the return value; neither attempt may disturb the
    // stored 1.
    EXPECT_FALSE(c.TryAdd("Cop", 3));
    EXPECT_EQ(c.Count(), 1u);
    EXPECT_EQ(c.Get("cop"), 1);
}

TEST(KeyedCollection, MissingKeyIsAnErrorButHasKeyNeverFails) {
    TextCollection names;
    names.Add("GANG1", "GANG1");
    EXPECT_THROW(names.Get("GANG2"), Error);
    EXPECT_EQ(names.Find("GANG2"), nullptr);
    EXPECT_TRUE(CollectionHasKey("gang1", names));
    EXPECT_FALSE(CollectionHasKey("gang2", names));
    EXPECT_FALSE(CollectionHasKey("", names));
}
