#include "package/program_listing.h"

#include <utility>

namespace isp {
namespace {

// The operator of a walk known to ask nothing: the log it would clear is
// cleared again by the load of program 1 that follows every walk.
class QuietOperator : public Operator {
  public:
    void ClearLog() override {}
    void AddLine(const std::string&) override {}
    void SetStatus(const std::string&, int) override {}
    void ShowProgress(int32_t, int32_t, int32_t) override {}
    bool AskOperator(const std::string&, bool) override { return false; }
    ChoiceAnswer Choose(const ChoiceRequest&) override { return {}; }
    void ProcessMessages(int) override {}
    uint32_t TickCount() override { return 0; }
    void Sleep(uint32_t) override {}
    uint32_t Random(uint32_t) override { return 0; }
};

}  // namespace

ListingInProgress::ListingInProgress(const PackageEnvironment& env, DescrambleCache cache,
                                     uint32_t firstProgram)
    : cache_(std::move(cache)) {
    // One worker: the other core stays free for the run that starts meanwhile.
    // One program at a time, so that calling the work off never waits for
    // a whole package to be read.
    if (firstProgram > 0xFFFF) return;
    worker_ = std::thread([this, env, firstProgram] {
        for (uint32_t k = firstProgram; k <= 0xFFFF && !stop_.load(std::memory_order_relaxed);
             ++k) {
            Bytes stored = StoredProgram(env, static_cast<uint16_t>(k));
            if (stored.empty()) break;  // the walk ends at this link too
            std::vector<Bytes> one;
            one.push_back(std::move(stored));
            cache_.PrepareUnlessStopped(std::move(one), stop_);
        }
    });
}

ListingInProgress::~ListingInProgress() {
    stop_ = true;
    if (worker_.joinable()) worker_.join();
}

DescrambleCache ListingInProgress::Finish() {
    if (worker_.joinable()) worker_.join();
    return std::move(cache_);
}

LoadResult ReadFilesBehind(PackageState& state, const PackageEnvironment& env, Operator& op) {
    state.listing.reset();
    if (!state.descrambled.Empty() || !WalkAsksNothing(env)) return ReadFiles(state, env, op);
    state.ProgramList.clear();
    state.MultiProgram = false;
    state.ProgramIndex = 0;
    // Program 1 is needed at once: it is descrambled here, before the worker
    // starts, and the worker begins after it.  When it cannot be read the
    // walk ends there and there is nothing to do behind the run.
    Bytes first = StoredProgram(env, 1);
    const uint32_t next = first.empty() ? 0x10000 : 2;
    if (!first.empty()) {
        std::vector<Bytes> one;
        one.push_back(std::move(first));
        state.descrambled.Prepare(std::move(one));
    }
    state.listing = std::make_shared<ListingInProgress>(env, state.descrambled, next);
    return LoadResult::NoProgram;
}

void SettleProgramList(PackageState& state, const PackageEnvironment& env) {
    if (!state.listing) return;
    PackageState walk;
    walk.descrambled = state.listing->Finish();
    state.listing.reset();
    walk.DeviceChosen = state.DeviceChosen;
    walk.ChosenDeviceCode = state.ChosenDeviceCode;
    QuietOperator quiet;
    ReadFiles(walk, env, quiet);
    state.ProgramList = std::move(walk.ProgramList);
    state.MultiProgram = walk.MultiProgram;
    state.descrambled = std::move(walk.descrambled);
}

}  // namespace isp
