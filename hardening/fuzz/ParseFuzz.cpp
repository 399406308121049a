// Text-to-number conversions: total on any text, and what they accept means what it says.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "inhouse/QelBorGenUnit.h"
#include "inhouse/QelBorPromptsUnit.h"

namespace {

// Prints the broken property to stderr and aborts, and libFuzzer records the abort as a crash
// together with the input that caused it.
void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // A false first choice keeps base 10. Otherwise the base comes from -2 to 40, which includes
    // values below 2 and above 36 that no digit set fits.
    const int base = in.ConsumeBool() ? in.ConsumeIntegralInRange(-2, 40) : 10;
    const std::string text = in.ConsumeRemainingBytesAsString();

    // The -1 start shows whether the parser wrote anything. The empty-text check further down
    // needs d to be 0 there, so empty text must write a zero.
    double d = -1;
    if (ParseDouble(text, d)) {
        Require(std::isfinite(d), "accepted double not finite");
        double again = -1;
        char canonical[64];
        // Seventeen significant digits are enough for any finite double to read back exactly; 0.1,
        // for example, prints as 0.10000000000000001.
        std::snprintf(canonical, sizeof canonical, "%.17g", d);
        Require(ParseDouble(canonical, again) && again == d, "double does not read back");
    } else {
        Require(std::isfinite(d), "refused double left a non-finite value");
    }

    uint32_t u = 7;
    const bool uOk = ParseUnsigned(text, u, base);
    if (uOk && !text.empty()) {
        uint32_t again = 7;
        Require(ParseUnsigned(std::to_string(u), again, 10) && again == u, "unsigned does not read back");
        // A '-' anywhere in accepted unsigned text is tolerated only when the result is 0, as in
        // "-0".
        Require(text.find('-') == std::string::npos || u == 0, "negative accepted as unsigned");
    }

    int32_t s = 7;
    const bool sOk = ParseSigned(text, s, base);
    if (sOk && !text.empty()) {
        int32_t again = 7;
        Require(ParseSigned(std::to_string(s), again, 10) && again == s, "signed does not read back");
        // Both accept the same digits; they differ only on the sign and the range.
        if (uOk && text.find('-') == std::string::npos)
            Require(static_cast<int64_t>(u) == s, "signed and unsigned disagree");
    }
    if (text.empty()) Require(uOk && sOk && u == 0 && s == 0 && d == 0, "empty text is not 0");

    int64_t e = 12345;
    // Any e or E counts, including hex digits such as "1e", and the exponent parser must report
    // finding one exactly then.
    const bool hasE = text.find_first_of("eE") != std::string::npos;
    Require(ParseExponentNotation(text, e) == hasE, "exponent notation found wrongly");
    if (hasE)
        Require(e >= -2147483647LL && e <= 4294967295LL, "exponent result outside the clamp");
    else
        Require(e == 12345, "exponent output touched without an e");
    return 0;
}
