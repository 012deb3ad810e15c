// The list of the package's programs made behind the first run: the same
// list, label and questions as a walk at start-up, and a walk at start-up
// wherever the walk would ask the operator something.
#include "package/program_listing.h"

#include "package_fixture.h"

namespace isp::test {
namespace {

const Bytes kHeader4 = HeaderType3(4, "1.05 2008-11-20");

struct Listed {
    std::vector<std::string> list;
    bool multi = false;
    std::string label;
    uint8_t device = 0;
    std::size_t choices = 0;
    std::vector<std::string> log;  // after program 1 is loaded
};

class ListingTest : public PackageTest {
  protected:
    // Start-up as the console makes it: the list (made now or behind), then
    // program 1; the list is settled afterwards.
    Listed StartUp(bool behind, bool& wasBehind) {
        PackageState s;
        ScriptedOperator o;
        if (behind)
            ReadFilesBehind(s, env, o);
        else
            ReadFiles(s, env, o);
        wasBehind = s.listing != nullptr;
        s.ProgramIndex = 1;
        OpenFile(s, env, o, "", 0);
        Listed out;
        out.label = s.programLabel;
        out.device = s.DeviceCode;
        for (const auto& line : o.log) out.log.push_back(line.text);
        SettleProgramList(s, env);
        EXPECT_EQ(s.listing, nullptr);
        EXPECT_EQ(s.programLabel, out.label);  // settling leaves the loaded program alone
        out.list = s.ProgramList;
        out.multi = s.MultiProgram;
        out.choices = o.choices.size();
        return out;
    }
};

TEST_F(ListingTest, SameListAsTheWalkAtStartUp) {
    const Bytes p28 = ProgramWithHeader(ImageKind::Kind28K, kHeader4, 1);
    const Bytes p512 = ProgramWithHeader(ImageKind::Kind512K, HeaderType3(2, "2.00 2009-01-01"), 2);
    const Bytes p120 = ProgramWithHeader(ImageKind::Kind120K, HeaderType3(9, "3.10 2010-02-03"), 3);
    Bytes damaged = BuildPackage({p28, p512, p120});
    // A byte of link 2's data (it lies just before link 1 and its length).
    damaged[damaged.size() - 4 - (p28.size() + 4) - 4 - 100] ^= 0x10;
    const Bytes noDevice = ProgramWithHeader(ImageKind::Kind56K, HeaderType2("1.00 2009-01-01"), 4);
    const Bytes legacy = LegacyProgram(ImageKind::Kind32K, 0x1234, 5);
    const Bytes lateHeader = ProgramWithHeader(ImageKind::Kind137351, kHeader4, 6);

    struct Case {
        const char* name;
        Bytes package;
        std::vector<std::string> arguments;
        bool askForDevice;
        bool behind;  // whether the list is left to be made behind the run
    };
    const Case cases[] = {
        {"programs naming their devices", BuildPackage({p28, p512, p120}), {}, true, true},
        {"a damaged link ends the list", damaged, {}, true, true},
        {"empty package", BuildPackage({}), {}, true, true},
        {"a header without device asks", BuildPackage({p28, noDevice}), {}, true, false},
        {"a legacy program asks", BuildPackage({p28, legacy}), {}, true, false},
        {"a legacy program, nobody asked", BuildPackage({p28, legacy}), {}, false, true},
        {"a header past the first KiBs", BuildPackage({p28, lateHeader}), {}, true, false},
        {"overwrite mode asked for", BuildPackage({p28, p120}), {"OVERWRITE"}, true, false},
        {"the first program asks", BuildPackage({noDevice, p28}), {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteExecutable(c.package);
        env.arguments = c.arguments;
        env.askForDevice = c.askForDevice;
        bool eagerBehind = false, behind = false;
        const Listed eager = StartUp(false, eagerBehind);
        const Listed late = StartUp(true, behind);
        EXPECT_FALSE(eagerBehind);
        EXPECT_EQ(behind, c.behind);
        EXPECT_EQ(late.list, eager.list);
        EXPECT_EQ(late.multi, eager.multi);
        EXPECT_EQ(late.label, eager.label);
        EXPECT_EQ(late.device, eager.device);
        EXPECT_EQ(late.choices, eager.choices);
        EXPECT_EQ(late.log, eager.log);
    }
}

TEST_F(ListingTest, ListNotNeededIsCalledOffAndSettlingTwiceDoesNothing) {
    std::vector<Bytes> programs;
    for (uint32_t i = 1; i <= 4; ++i)
        programs.push_back(ProgramWithHeader(ImageKind::Kind512K, kHeader4, i));
    WritePackage(programs);
    {
        PackageState s;
        ReadFilesBehind(s, env, op);
        ASSERT_NE(s.listing, nullptr);
    }  // the work behind is called off with its state
    ReadFilesBehind(state, env, op);
    SettleProgramList(state, env);
    ASSERT_EQ(state.ProgramList.size(), 4u);
    state.ProgramList.pop_back();
    SettleProgramList(state, env);
    EXPECT_EQ(state.ProgramList.size(), 3u);
}

}  // namespace
}  // namespace isp::test
