// The note a switch leaves of what it is about to do: read back defensively
// (it is a file a stranger could edit), and acted on only when it matches the
// archives; the kills that make it useful are in tests/faults/test_cutshort.cpp.
#include "archive/intent.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixture.h"

namespace kerb {
namespace {

using namespace kerb::test;
using ::testing::HasSubstr;

dir::RecordBytes Bytes32(std::int32_t offset, std::int32_t size, const std::string& name) {
    return dir::Encode(dir::Make(offset, size, name));
}

// Describes the switch that the IntentGame files are laid out for, so the two must change
// together: 64 bytes are txd.dir's two records of 32, 4096 bytes are txd.img's two sectors, and
// change 1, counted from zero, is the cop.txd record that SetUp writes second.
WriteIntent Sample() {
    WriteIntent w;
    w.names = {"cop.txd", "cop.dff"};
    ArchiveIntent txd;
    txd.which = GameArchive::Textures;
    txd.dirLength = 64;
    txd.imgLength = 4096;
    txd.appends = {{"cop.txd", 1}};
    txd.changes = {RecordChange{1, Bytes32(1, 1, "cop.txd"), Bytes32(1, 1, "cop.txd.old")}};
    w.archives.push_back(txd);
    return w;
}

// The body of a record, without its closing line.
std::string Body(const std::string& record) { return record.substr(0, record.rfind("end ")); }

// Replaces only the first match and returns the text unchanged when there is none. A refusal case
// whose pattern no longer occurs then hands the parser an acceptable note, so the test fails
// instead of passing for nothing.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
    const auto at = s.find(from);
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

TEST(Intent, ReadsBackWhatWasWrittenAndRefusesWhatASwitchNeverWrites) {
    const std::string good = EncodeIntent(Sample());
    std::string why;
    const auto back = ParseIntent(good, why);
    ASSERT_TRUE(back) << why;
    ASSERT_EQ(back->archives.size(), 1u);
    EXPECT_EQ(back->names, Sample().names);
    EXPECT_EQ(back->archives[0].appends[0].name, "cop.txd");
    EXPECT_EQ(back->archives[0].changes[0].after, Sample().archives[0].changes[0].after);

    // Edited bodies are sealed again with SealIntent, so that a refusal comes from the check under
    // test and not from a seal that no longer fits. The digit, cut-short and empty cases go in
    // without a new seal.
    const std::string body = Body(good);
    const std::string hexCop = "636f702e747864";  // "cop.txd"
    struct Case {
        const char* what;
        std::string text;
    };
    // The numbers follow from Sample: 65 is not a multiple of the 32-byte record, and a 64-byte
    // directory has records 0 and 1, so change 2 lies past its end.
    const Case cases[] = {
        {"one digit changed, the seal not", Replace(good, "4096", "4097")},
        {"cut short", good.substr(0, good.size() / 2)},
        {"empty", ""},
        {"larger than any record", SealIntent(body + std::string(kMaxIntentBytes, '#'))},
        {"another program's", SealIntent(Replace(body, "Kerbwright", "Someone"))},
        {"an archive of another name", SealIntent(Replace(body, "archive txd", "archive ../../etc"))},
        {"a length that is not whole records", SealIntent(Replace(body, " 64 4096", " 65 4096"))},
        {"a negative length", SealIntent(Replace(body, " 64 4096", " 64 -1"))},
        {"a record past the directory's end", SealIntent(Replace(body, "change 1 ", "change 2 "))},
        {"a name that leaves the folder", SealIntent(Replace(body, "append " + hexCop, "append 2e2e2f636f70"))},
        {"a name with a line end", SealIntent(Replace(body, "append " + hexCop, "append 636f700a"))},
        {"no sectors", SealIntent(Replace(body, hexCop + " 1\n", hexCop + " 0\n"))},
        {"a step of no known kind", SealIntent(body + "delete 1\n")},
        {"an archive named twice", SealIntent(body + "archive txd 0 0\n")},
        {"a record changed twice", SealIntent(body + body.substr(body.find("change ")))},
        {"carriage returns", SealIntent(Replace(body, "\n", "\r\n"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, or a reason left by the case before would satisfy the check that
        // a refusal gives one.
        why.clear();
        EXPECT_FALSE(ParseIntent(c.text, why));
        EXPECT_FALSE(why.empty());
    }
}

class IntentGame : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBytes(tmp.path() / "gta3.exe", "");
        WriteBytes(Models() / "gta3.dir", Record(0, 1, "cop.dff"));
        WriteBytes(Models() / "gta3.img", std::string(2048, 'g'));
        WriteBytes(Models() / "txd.dir", Record(0, 1, "x.txd") + Record(1, 1, "cop.txd"));
        WriteBytes(Models() / "txd.img", std::string(4096, 't'));
    }
    fs::path Models() const { return tmp.path() / "models"; }
    fs::path Note() const { return tmp.path() / kIntentFileName; }
    TempFolder tmp;
};

TEST_F(IntentGame, AnAppendCutShortIsTakenBackAndAWholeOneFinished) {
    const std::string dirBefore = Bytes(Models() / "txd.dir"), imgBefore = Bytes(Models() / "txd.img");
    // The old txd.img ends after 4096 bytes, which is two sectors, so the appended data starts at
    // sector 2 and fills one.
    const std::string added = Record(2, 1, "cop.txd");
    // Both archives are written afresh in each pass, because finishing or taking back the append
    // changes them. The new data is there in both passes; the new record alone decides which way
    // it goes.
    for (bool recordWritten : {false, true}) {
        SCOPED_TRACE(recordWritten ? "record written" : "data only");
        WriteBytes(Models() / "txd.dir", dirBefore + (recordWritten ? added : ""));
        WriteBytes(Models() / "txd.img", imgBefore + std::string(2048, 'n'));
        WriteBytes(Note(), EncodeIntent(Sample()));
        const std::string told = FinishUnfinishedWrite(tmp.path());
        EXPECT_FALSE(fs::exists(Note()));
        if (recordWritten) {
            EXPECT_THAT(told, HasSubstr("has finished it"));
            const std::string d = Bytes(Models() / "txd.dir");
            EXPECT_EQ(d.substr(64), added);
            // Record 1 starts at byte 32 and its name follows 8 bytes of offset and size; 11 is
            // the length of cop.txd.old.
            EXPECT_EQ(d.substr(32 + 8, 11), "cop.txd.old");
        } else {
            EXPECT_THAT(told, HasSubstr("has taken it back"));
            EXPECT_EQ(Bytes(Models() / "txd.dir"), dirBefore);
            EXPECT_EQ(Bytes(Models() / "txd.img"), imgBefore);
        }
    }
}

TEST_F(IntentGame, ANoteThatDoesNotMatchTheArchivesIsToldAndLeftAlone) {
    // The length is still the 64 bytes the note gives, so the mismatch lies only in the bytes of
    // record 1, where the note expects cop.txd.
    const std::string other = Record(0, 1, "x.txd") + Record(1, 1, "army.txd");  // changed since
    WriteBytes(Models() / "txd.dir", other);
    WriteBytes(Note(), EncodeIntent(Sample()));
    const std::string told = FinishUnfinishedWrite(tmp.path());
    EXPECT_THAT(told, HasSubstr("Nothing was done with it"));
    EXPECT_THAT(told, HasSubstr("record 1"));
    EXPECT_EQ(Bytes(Models() / "txd.dir"), other);
    EXPECT_FALSE(fs::exists(Note()));
    // The rejected note is kept under another name, so the next call finds none to act on and
    // returns an empty string.
    EXPECT_TRUE(fs::exists(tmp.path() / (std::string(kIntentFileName) + ".bad")));
    EXPECT_EQ(FinishUnfinishedWrite(tmp.path()), "");  // told once
}

}  // namespace
}  // namespace kerb
