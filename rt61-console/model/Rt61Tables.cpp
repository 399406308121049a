/*
 * Operator-facing texts for the stored setup values, each indexed by the value itself.
 */
#include "rt61/Rt61Tables.h"

namespace rt61 {

// Indices 15 to 24 are the codes that MaxBitRate limits to the slow rate, and TranslateCodes
// renumbers every code from 15 up.
const std::array<const char*, kPcmCodeCount> kPcmCodeTexts = {
    "NRZL",       "NRZM",           "NRZS",     "R11NRZ_L", "R11NRZ_M",
    "R11NRZ_S",   "R15NRZ_L",       "R15NRZ_M", "R15NRZ_S", "R17NRZ_L",
    "R17NRZ_M",   "R17NRZ_S",       "R23NRZ_L", "R23NRZ_M", "R23NRZ_S",
    "BIOL",       "BIOM",           "BIOS",     "RZ",       "DMM",
    "DMS",        "DBIO_M",         "DBIO_S",   "MDMM",     "MDMS",
    "K7_VITERBI", "K7_VITERBI_NRZM"};

// Indexed by LoopBw, which ReadBitsyncKeys clamps to 0..7.
const std::array<const char*, 8> kLoopBwTexts = {"0.01", "0.02", "0.05", "0.10", "0.20", "0.50", "1.00", "2.00"};

const std::array<const char*, 4> kClockPhaseTexts = {"0 Deg", "90 Deg", "180 Deg", "270 Deg"};

// Indexed by the choice from SourceIndexOf, where 4 is input 0 with the simulator loopback.
const std::array<const char*, 5> kSourceTexts = {"SE Input 1", "SE Input 2", "Diff Input", "Int BSync PRN",
                                                 "PCM Sim Ch"};

const std::array<const char*, 3> kDetectorTexts = {"Integrate/Dump", "RRC   0.3", "RRC   0.7"};

const std::array<const char*, 4> kImpedanceSeTexts = {"50 Ohm", "75 Ohm", "120 Ohm", "1000 Ohm"};
// Indices 1 and 3 have no differential impedance and show "Invalid".
const std::array<const char*, 4> kImpedanceDiffTexts = {"120 Ohm", "Invalid", "1000 Ohm", "Invalid"};

// The 20 entries match the 0..19 clamp on BertPatternSelect; index 18 is the user pattern.
const std::array<const char*, 20> kTestPatternTexts = {
    "All 0s", "All 1s", "Alt 1 & 0", "PRN 3",  "PRN 4",  "PRN 5",  "PRN 6",  "PRN 7",  "PRN 9", "PRN 10",
    "PRN 11", "PRN 15", "PRN 17",    "PRN 18", "PRN 20", "PRN 21", "PRN 22", "PRN 23", "USER",  "SPARE"};

}  // namespace rt61
