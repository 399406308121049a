// Inputs the fuzzers found that broke a reader, kept as plain tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "pcidrv/SimulatedBusDescription.h"

namespace {

// A line of nothing but a form feed or vertical tab is blank to the word splitter but not
// to the trimming, so the lspci branch looked at the first word of none.
TEST(ReaderRegression, SimulatedBusLspciLineOfOnlyOtherWhitespace) {
    for (const char* text : {"[lspci]\n\f\n", "[lspci]\n\v\n", "[lspci]\n00:1f.3 0403: 8086:a348\n\v \f\n"}) {
        EXPECT_EXIT(
            {
                pcidrv::SimBusDescription description;
                std::string error;
                const bool ok = pcidrv::ParseSimulatedBus(text, description, error);
                // Read as blank, or refused with its line number: either is sound.
                std::exit(ok || error.rfind("line ", 0) == 0 ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << "input: " << ::testing::PrintToString(std::string(text));
    }
}

}  // namespace
