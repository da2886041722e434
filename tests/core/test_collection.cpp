/*
 * Checks the keyed collection through its public calls: insertion order, lookup without regard to
 * case, duplicate refusal, growth, clearing and batch adds. Most tests fill a collection of ints,
 * where the value tells which of two competing adds won. Throwing calls are paired with their
 * quiet counterparts, Add with TryAdd and Get with Find, so both ways of reporting the same
 * condition are pinned.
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
    // Neither sorted nor folded: the keys come back in the order and spelling they were added
    // with.
    EXPECT_EQ(keys, (std::vector<std::string>{"Zebra", "apple", "Mango"}));
    EXPECT_EQ(c.Get("ZEBRA"), 1);
    EXPECT_EQ(c.Get("Apple"), 2);
    EXPECT_EQ(c.Count(), 3u);
}

TEST(KeyedCollection, RefusesADuplicateKeyAndKeepsTheFirst) {
    KeyedCollection<int> c;
    c.Add("COP", 1);
    EXPECT_THROW(c.Add("cop", 2), Error);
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

// Enough keys to make the index grow several times, found in any case; bytes
// above 127 are not letters to the collection.
TEST(KeyedCollection, FindsEveryKeyAfterGrowingAndAfterClear) {
    KeyedCollection<int> c;
    // The second round adds the same keys again, so an index entry that survived Clear would make
    // Add throw.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 5000; ++i) c.Add("Key" + std::to_string(i), i);
        c.Add("\xC4rger", -1);
        // C4 and E4 are the two cases of one letter in Latin-1, yet they count as different keys
        // here, which gives 5000 + 2 entries.
        EXPECT_TRUE(c.TryAdd("\xE4rger", -2));
        ASSERT_EQ(c.Count(), 5002u);
        for (int i = 0; i < 5000; i += 7) EXPECT_EQ(c.Get("kEY" + std::to_string(i)), i);
        // Only the ASCII letters are folded, so this finds the first of the two keys (-1) and not
        // the second (-2).
        EXPECT_EQ(c.Get("\xC4RGER"), -1);
        EXPECT_EQ(c.Find("Key5000"), nullptr);
        EXPECT_EQ(c.KeyAt(4999), "Key4999");
        c.Clear();
        EXPECT_FALSE(c.Has("Key0"));
    }
}

TEST(KeyedCollection, ABatchIsAddedWholeOrNotAtAll) {
    using Items = std::vector<KeyedCollection<int>::Item>;
    struct Case {
        const char* what;
        Items batch;
        bool refused;
    };
    // Large enough for a table that the batch fills stretch by stretch.
    Items many = {{"b", 2}, {"C", 3}};
    for (int i = 0; i < 5000; ++i) many.push_back({"k" + std::to_string(i), i});
    Items manyTwice = many;
    // Equals k4321 but for case, and comes last, so thousands of good items precede the clash.
    manyTwice.push_back({"K4321", 0});
    const std::vector<Case> cases = {
        {"new keys", {{"b", 2}, {"C", 3}}, false},
        {"a key already held", {{"x", 9}, {"A", 9}}, true},
        {"a key given twice", {{"x", 9}, {"y", 9}, {"X", 9}}, true},
        {"many new keys", many, false},
        {"many keys, one given twice", manyTwice, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyedCollection<int> col;
        col.Add("a", 1);
        if (c.refused) {
            EXPECT_THROW(col.AddAll(c.batch), Error);
            EXPECT_EQ(col.Count(), 1u);
            // In the refused batches x or k0 stands before the clashing key, so finding either
            // would mean that part of the batch was kept.
            EXPECT_FALSE(col.Has("x"));
            EXPECT_FALSE(col.Has("k0"));
        } else {
            col.AddAll(c.batch);
            EXPECT_EQ(col.Count(), c.batch.size() + 1);
            // Index 0 is the earlier "a", then the batch follows in its own order: b at 1, C at 2.
            EXPECT_EQ(col.KeyAt(2), "C");
            EXPECT_EQ(col.Get("c"), 3);
            for (std::size_t i = 3; i < c.batch.size(); i += 97) EXPECT_EQ(col.Get(c.batch[i].key), c.batch[i].value);
        }
        EXPECT_EQ(col.Get("A"), 1);
        col.Add("z", 26);  // still usable after either outcome
        EXPECT_EQ(col.Get("Z"), 26);
    }
}
