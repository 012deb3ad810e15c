/*
 * Checks how loading a package settles which device a program is for, and what label and list line
 * follow from it. Packages are built from synthetic headers and written to disk, then read through
 * Load for one program or ReadFiles for the listing, with a scripted operator answering the device
 * dialog. A device code in the header normally decides; without one the dialog is shown, and an
 * empty answer queue cancels it. Results are read from the shared state, which survives from one
 * load to the next, so tests that loop reset the parts they depend on. The factory tests cover the
 * mode in which one operator choice overrides the headers.
 */
#include "package/device_step.h"

#include "config/settings.h"
#include "package/device_table.h"
#include "package_fixture.h"

namespace isp::test {
namespace {

Bytes Header(uint8_t device) {
    return HeaderType3(device, "1.05 2008-11-20");
}

Bytes CodedProgram(uint8_t device, uint32_t seed = 1) {
    return ProgramWithHeader(ImageKind::Kind28K, Header(device), seed);
}

// A program whose header names no device (a type 1 header, version 1.02).
Bytes UncodedProgram(uint32_t seed = 1) {
    return ProgramWithHeader(ImageKind::Kind28K, HeaderType1("1.02"), seed);
}

TEST_F(PackageTest, HeaderDeviceCodesNameTheLabel) {
    struct Case {
        uint8_t code;
        const char* label;
        uint8_t deviceCode;
    };
    const Case cases[] = {
        {4, "Orla 20 panel board V1.x, V2.x and V3.x\r\n v1.05 2008-11-20", 4},
        {57, "Orla 80 MAPA synopsis board\r\n v1.05 2008-11-20", 57},
        {30, "???\r\n v1.05 2008-11-20", 0},
        {0, "", 0},  // names no device: the dialog, cancelled here
    };
    for (const Case& c : cases) {
        WritePackage({CodedProgram(c.code)});
        // State carries over between the cases, but the recorded dialogs must start from none for
        // the count below to hold.
        op.choices.clear();
        const LoadResult r = Load(1);
        EXPECT_EQ(state.programLabel, c.label) << int(c.code);
        EXPECT_EQ(state.DeviceCode, c.deviceCode) << int(c.code);
        EXPECT_EQ(state.ImageDeviceCode, c.code) << int(c.code);
        EXPECT_EQ(op.choices.size(), c.code == 0 ? 1u : 0u) << int(c.code);
        EXPECT_EQ(r, c.code == 0 ? LoadResult::Cancelled : LoadResult::Loaded);
        // ManualDevice is set once the dialog was needed, even though it was cancelled here.
        EXPECT_EQ(state.ManualDevice, c.code == 0);
    }
}

TEST_F(PackageTest, TrailingBlanksLeaveTheLabelButNotTheVersion) {
    WritePackage({CodedProgram(4)});
    ASSERT_EQ(Load(1), LoadResult::Loaded);
    EXPECT_EQ(state.programLabel.back(), '0');
    // The version field keeps its padding: 15 characters of "1.05 2008-11-20" and 33 blanks make
    // 48. The label loses the blanks and so ends in the last digit of the date.
    EXPECT_EQ(state.ProgramVersion.text.size(), 48u);
    EXPECT_EQ(state.ProgramVersion.text.substr(15), Bytes(33, ' '));
}

TEST_F(PackageTest, DeviceDialogOffersTheTableAndTakesTheChosenCode) {
    WritePackage({UncodedProgram()});
    // The answer carries a device code, not a position in the list: 60 is the entry at index 49.
    op.choiceAnswers.push_back(ScriptedOperator::Ok(60));
    ASSERT_EQ(Load(1), LoadResult::Loaded);
    ASSERT_EQ(op.choices.size(), 1u);
    const ChoiceRequest& shown = op.choices[0];
    EXPECT_EQ(shown.dialog, ChoiceDialogKind::Choice);
    EXPECT_EQ(shown.caption, "Choose device");
    EXPECT_EQ(shown.info, "Unknown program in file. Please choose device to continue.");
    EXPECT_EQ(shown.selectedIndex, -1);
    EXPECT_EQ(shown.okCaption, "&Ok");
    EXPECT_EQ(shown.cancelCaption, "&Cancel");
    ASSERT_EQ(shown.entries.size(), 55u);
    for (std::size_t i = 0; i < shown.entries.size(); ++i) {
        EXPECT_EQ(shown.entries[i].number, DeviceTable()[i].code);
        EXPECT_EQ(shown.entries[i].text, DeviceTable()[i].name);
    }
    // The two "MERO-a Tarsk card" entries choose different codes.
    EXPECT_EQ(shown.entries[14].number, 15);
    // Because both entries show the same text, only the number can tell codes 15 and 60 apart; a
    // lookup by name could not.
    EXPECT_EQ(shown.entries[49].number, 60);
    EXPECT_EQ(shown.entries[14].text, shown.entries[49].text);

    EXPECT_EQ(state.DeviceCode, 60);
    EXPECT_EQ(state.ChosenDeviceCode, 60);
    EXPECT_TRUE(state.DeviceChosen);
    EXPECT_TRUE(state.ManualDevice);
    // The image's own code stays 0, which keeps a device picked by hand distinguishable from one
    // named by the header.
    EXPECT_EQ(state.ImageDeviceCode, 0);
    EXPECT_EQ(state.programLabel, "MERO-a Tarsk card\r\n v1.02");
}

// Ok with nothing selected is not a cancel: two such answers bring the dialog back twice, and the
// third, code 15, is taken.
TEST_F(PackageTest, OkWithoutSelectionAsksAgain) {
    WritePackage({UncodedProgram()});
    op.choiceAnswers = {ScriptedOperator::OkNothingSelected(),
                        ScriptedOperator::OkNothingSelected(), ScriptedOperator::Ok(15)};
    EXPECT_EQ(Load(1), LoadResult::Loaded);
    EXPECT_EQ(op.choices.size(), 3u);
    EXPECT_EQ(state.DeviceCode, 15);
}

// A cancel clears the label and DeviceCode but leaves the path loaded earlier and the code chosen
// earlier as they were. DeviceChosen stays false, so the old 7 does not count as a fresh choice.
TEST_F(PackageTest, CancelledDeviceChoiceEndsTheLoad) {
    WritePackage({UncodedProgram()});
    state.LoadedPath = "/earlier/isp";
    state.ChosenDeviceCode = 7;
    EXPECT_EQ(Load(1), LoadResult::Cancelled);
    EXPECT_EQ(state.programLabel, "");
    EXPECT_EQ(state.DeviceCode, 0);
    EXPECT_EQ(state.LoadedPath, "/earlier/isp");
    EXPECT_EQ(state.ProgramIndex, 1);
    EXPECT_EQ(state.ChosenDeviceCode, 7);
    EXPECT_FALSE(state.DeviceChosen);

    // Listing goes on past it with an empty label.
    ReadFiles(state, env, op);
    EXPECT_EQ(state.ProgramList, std::vector<std::string>{" 1: "});
}

TEST_F(PackageTest, UnidentifiedVersionFollowsTheDeviceNameDirectly) {
    WritePackage({LegacyProgram(ImageKind::Kind32K, 39870),
                  ProgramWithHeader(ImageKind::Kind28K, Bytes(64, '\0'))});
    op.choiceAnswers = {ScriptedOperator::Ok(5), ScriptedOperator::Ok(5)};
    ReadFiles(state, env, op);
    EXPECT_EQ(state.ProgramList,
              (std::vector<std::string>{" 1: Bench tester???", " 2: Bench tester???"}));
}

TEST_F(PackageTest, ListingWithoutAskingShowsUnknownDevices) {
    env.askForDevice = false;
    WritePackage({UncodedProgram(), LegacyProgram(ImageKind::Kind32K, 0)});
    // The result is NoProgram although both lines were listed.
    EXPECT_EQ(ReadFiles(state, env, op), LoadResult::NoProgram);
    EXPECT_EQ(state.ProgramList, (std::vector<std::string>{" 1: ??? v1.02", " 2: ??? v2.01"}));
    EXPECT_TRUE(op.choices.empty());
}

// Header codes 56, 57, 58 and 61 bring the ending. The same 57 picked in the dialog does not,
// since the header of that program names no device.
TEST_F(PackageTest, W78E365EndingComesFromTheHeaderOnly) {
    struct Case {
        Bytes program;
        int chosen;  // answer to the dialog, when asked
        bool ending;
    };
    const Case cases[] = {
        {CodedProgram(56), 0, true},   {CodedProgram(57), 0, true},  {CodedProgram(58), 0, true},
        {CodedProgram(61), 0, true},   {CodedProgram(19), 0, false}, {CodedProgram(6), 0, false},
        {UncodedProgram(), 57, false},
    };
    for (const Case& c : cases) {
        WritePackage({c.program});
        if (c.chosen) op.choiceAnswers.push_back(ScriptedOperator::Ok(c.chosen));
        ReadFiles(state, env, op);
        ASSERT_EQ(state.ProgramList.size(), 1u);
        const std::string& line = state.ProgramList[0];
        const std::string ending = " (W78E365)";
        // The length is compared first because the subtraction on the next line is unsigned and
        // would wrap for a line shorter than the ending.
        const bool hasEnding =
            line.size() > ending.size() &&
            line.compare(line.size() - ending.size(), ending.size(), ending) == 0;
        EXPECT_EQ(hasEnding, c.ending) << line;
    }
}

// Numbers are right-aligned to two places, so the text after them starts in the same column for
// programs 9 and 10.
TEST_F(PackageTest, ListLinesNumberPastNine) {
    std::vector<Bytes> programs;
    for (uint32_t i = 0; i < 11; ++i)
        programs.push_back(ProgramWithHeader(ImageKind::Kind25408, Header(4), i));
    WritePackage(programs);
    ReadFiles(state, env, op);
    ASSERT_EQ(state.ProgramList.size(), 11u);
    EXPECT_EQ(state.ProgramList[8].substr(0, 4), " 9: ");
    EXPECT_EQ(state.ProgramList[9].substr(0, 4), "10: ");
}

// The factory overwrite mode: the operator's choice replaces the program's
// own device while the argument and the marker file say so.
class FactoryModeTest : public PackageTest {
  protected:
    // The expected content of the marker file, 9 bytes long; the cases below vary its length, line
    // ending and text.
    const Bytes kPhrase = config::Settings().markerPhrase;
};

// The argument is matched without regard to case. One dialog serves all three programs of the
// listing and the later Load, because the choice is kept in the state. The second line still ends
// in "(W78E365)", since that comes from header code 57 and not from the chosen 2.
TEST_F(FactoryModeTest, FirstLoadAsksThenEveryLoadTakesTheChoice) {
    for (const char* word : {"overwrite", "RST", "Rst"}) {
        // Without a new state the choice of the previous word would still be held and no dialog
        // would appear.
        state = PackageState();
        op = ScriptedOperator();
        env.arguments = {word};
        env.markerFilePath = File("test.cfg", kPhrase);
        WritePackage({CodedProgram(9, 1), CodedProgram(57, 2), UncodedProgram(3)});
        op.choiceAnswers.push_back(ScriptedOperator::Ok(2));
        ReadFiles(state, env, op);
        EXPECT_EQ(op.choices.size(), 1u) << word;
        EXPECT_EQ(state.ProgramList,
                  (std::vector<std::string>{" 1: Orla 30 panel v1.05 2008-11-20",
                                            " 2: Orla 30 panel v1.05 2008-11-20 (W78E365)",
                                            " 3: Orla 30 panel v1.02"}))
            << word;
        ASSERT_EQ(Load(2), LoadResult::Loaded);
        EXPECT_EQ(state.DeviceCode, 2);
        EXPECT_EQ(state.ImageDeviceCode, 57);
        EXPECT_TRUE(state.ManualDevice);
        EXPECT_EQ(op.choices.size(), 1u);
    }
}

// A cancel stores no choice, so the next load has to ask again; that makes two dialogs in all.
TEST_F(FactoryModeTest, CancelledFirstChoiceIsAskedAgain) {
    env.arguments = {"OVERWRITE"};
    env.markerFilePath = File("test.cfg", kPhrase);
    WritePackage({CodedProgram(9)});
    EXPECT_EQ(Load(1), LoadResult::Cancelled);
    op.choiceAnswers.push_back(ScriptedOperator::Ok(44));
    EXPECT_EQ(Load(1), LoadResult::Loaded);
    EXPECT_EQ(op.choices.size(), 2u);
    EXPECT_EQ(state.DeviceCode, 44);
}

TEST_F(FactoryModeTest, ModeIsOffUnlessArgumentAndMarkerBothQualify) {
    // Seven characters and a bare LF give 8 bytes, one short of the full phrase.
    Bytes lfOnly = kPhrase.substr(0, 7) + "\n";
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        const char* marker;  // nullptr: no marker file
        Bytes content;
    };
    const Case cases[] = {
        {"RST without marker", {"RST"}, nullptr, Bytes()},
        {"marker of 10 bytes", {"OVERWRITE"}, "test.cfg", kPhrase + "x"},
        {"marker ending in LF only", {"OVERWRITE"}, "test.cfg", lfOnly},
        {"marker with other content", {"OVERWRITE"}, "test.cfg", Bytes(9, 'A')},
        {"empty marker", {"OVERWRITE"}, "test.cfg", Bytes()},
        {"two arguments", {"OVERWRITE", "RST"}, "test.cfg", kPhrase},
        {"other argument", {"3"}, "test.cfg", kPhrase},
        {"argument with a blank", {"RST "}, "test.cfg", kPhrase},
        {"no arguments", {}, "test.cfg", kPhrase},
    };
    for (const Case& c : cases) {
        state = PackageState();
        // A choice of 2 is planted beforehand. If the mode were on by mistake, the load would take
        // 2 without asking, and the check for header code 9 would catch it.
        state.DeviceChosen = true;
        state.ChosenDeviceCode = 2;
        env.arguments = c.arguments;
        env.markerFilePath = c.marker ? File(c.marker, c.content) : dir + "/absent.cfg";
        WritePackage({CodedProgram(9)});
        EXPECT_EQ(Load(1), LoadResult::Loaded) << c.what;
        EXPECT_EQ(state.DeviceCode, 9) << c.what;
        EXPECT_FALSE(state.ManualDevice) << c.what;
        if (c.marker) std::remove(env.markerFilePath.c_str());
    }
    EXPECT_TRUE(op.choices.empty());
}

// The path exists but is a directory. With the mode on, the load would open a dialog and, having
// no answer queued, end as Cancelled; Loaded with code 9 shows that it stayed off.
TEST_F(FactoryModeTest, MarkerThatIsAFolderDoesNotQualify) {
    env.arguments = {"RST"};
    env.markerFilePath = dir;
    WritePackage({CodedProgram(9)});
    EXPECT_EQ(Load(1), LoadResult::Loaded);
    EXPECT_EQ(state.DeviceCode, 9);
}

}  // namespace
}  // namespace isp::test
