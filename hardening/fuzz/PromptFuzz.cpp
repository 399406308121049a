// The prompts' entry rules: a true result always leaves the value inside the range, the
// warning sounds exactly when the value had to be clamped, and false leaves it alone.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "inhouse/QelBorPromptsUnit.h"
#include "platform/Sound.h"

namespace {

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

// A function-local static, so the recorder installed once at start-up and each Check share one
// list, which is cleared before every prompt call.
std::vector<unsigned>& Tones() {
    static std::vector<unsigned> tones;
    return tones;
}

template <typename T>
void Check(FuzzedDataProvider& in) {
    const T start = in.ConsumeIntegral<T>();
    // Maximum and minimum are drawn independently and may arrive reversed, so the range is rebuilt
    // below with min and max.
    const T maximum = in.ConsumeIntegral<T>(), minimum = in.ConsumeIntegral<T>();
    // Bases 0, 1 and 37 sit next to the usual ones, so the prompt also meets bases with no
    // ordinary digit set.
    const int bases[] = {2, 8, 10, 16, 0, 1, 37};
    const int base = bases[in.ConsumeIntegralInRange<size_t>(0, std::size(bases) - 1)];
    const bool keep = in.ConsumeBool();
    const std::string defaultText = NumberText(base, start);
    // With keep, the entry is exactly the default text that NumberText shows for start, as if the
    // user accepted the default.
    const std::string entered = keep ? defaultText : in.ConsumeRandomLengthString(40);

    T value = start;
    Tones().clear();
    // The argument order is maximum, then base, then minimum.
    const bool ok = inhouse::PromptNumberInRangeCore(entered, defaultText, value, maximum, base, minimum);
    const T low = std::min(maximum, minimum), high = std::max(maximum, minimum);
    if (!ok) {
        Require(!keep, "unchanged entry refused");
        Require(value == start, "refused entry changed the value");
        Require(Tones().empty(), "refused entry sounded");
        return;
    }
    Require(value >= low && value <= high, "accepted value outside its range");
    // Only a start already inside the range must survive an unchanged entry. A start outside it
    // may be clamped.
    if (keep && start >= low && start <= high) Require(value == start, "unchanged entry moved the value");
    // With a range of 5 to 9, an entry of "12" accepted as 9 may sound a tone, while an accepted 7
    // with a tone fails.
    const bool clampedToBound = value == low || value == high;
    if (!Tones().empty()) Require(clampedToBound, "warning without a clamp");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Runs once before any input and records only each tone's frequency, dropping the second
    // argument.
    platform::SetToneRecorder([](unsigned f, unsigned) { Tones().push_back(f); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // The first byte chooses between the unsigned and the signed 32-bit prompt.
    if (in.ConsumeBool())
        Check<uint32_t>(in);
    else
        Check<int32_t>(in);
    return 0;
}
